#pragma once
// The names DOS shows for host files. A host name that is a valid 8.3 name (at most 8 characters,
// a dot and at most 3 more, none of them a blank, a second dot or a character DOS refuses) is
// shown upper-cased. Any other name gets an alias unique in its folder, made the way DOS shows
// long names: up to six characters of the name, "~" and a number, and up to three characters of
// its last extension ("bugsquish__corpses.mod" -> "BUGSQU~1.MOD"). The host's 8.3 names are
// taken first; the aliases then go out in host sort order, so a folder's names stay the same as
// long as its entries do.
#include <string>
#include <vector>

namespace machine {

// The name cut to DOS's 8.3 form and upper-cased ("rua-tem.mod" -> "RUA-TEM.MOD",
// "longfilename.txt" -> "LONGFILE.TXT", "archive.tar.gz" -> "ARCHIVE.TAR"): how DOS reads a
// name that a program gives it.
std::string DosName(const std::string& name);

// Whether `name` is a valid 8.3 name, in any case.
bool IsDosName(const std::string& name);

// The DOS names of a folder's entries, in the order given (`entries` sorted, without '.' names).
std::vector<std::string> DosNamesOfFolder(const std::vector<std::string>& entries);

}  // namespace machine
