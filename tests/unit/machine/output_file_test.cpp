// Where a written file goes: regular files replaced whole or not at all, FIFOs and links written
// through, directories and the run's inputs refused before anything is written.
#include "machine/output_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "../temp_folder_test.h"
#include "machine/sound/wav_writer.h"

namespace {

namespace fs = std::filesystem;

class OutputFileTest : public test_support::TempFolderTest {
 protected:
  static void Put(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  static std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }
};

TEST_F(OutputFileTest, ARegularFileAppearsOnlyWhenComplete) {
  Put(Path("old.txt"), "old");
  fs::permissions(Path("old.txt"), fs::perms(0600));
  for (const std::string name : {"new.txt", "old.txt"}) {
    machine::OutputFile out;
    ASSERT_TRUE(out.Open(Path(name))) << out.error();
    EXPECT_FALSE(out.streaming());
    std::fputs("fresh", out.stream());
    EXPECT_TRUE(fs::exists(Path(name + ".part")));
    EXPECT_NE(Read(Path(name)), "fresh");
    ASSERT_TRUE(out.Commit()) << out.error();
    EXPECT_EQ(Read(Path(name)), "fresh");
    EXPECT_FALSE(fs::exists(Path(name + ".part")));
  }
  EXPECT_EQ(fs::status(Path("old.txt")).permissions(), fs::perms(0600));
  // Dropped before the end: the old file as it was, no part left.
  {
    machine::OutputFile out;
    ASSERT_TRUE(out.Open(Path("old.txt")));
    std::fputs("half", out.stream());
  }
  EXPECT_EQ(Read(Path("old.txt")), "fresh");
  EXPECT_FALSE(fs::exists(Path("old.txt.part")));
}

TEST_F(OutputFileTest, LinksAndFifosAreWrittenThrough) {
  fs::create_directory(Path("real"));
  fs::create_symlink(Path("real/target.txt"), Path("dangling"));
  Put(Path("real/there.txt"), "old");
  fs::create_symlink("real/there.txt", Path("relative"));
  for (const auto& [link, target] :
       {std::pair{"dangling", "real/target.txt"}, std::pair{"relative", "real/there.txt"}}) {
    EXPECT_EQ(machine::WriteWholeFile(Path(link), Bytes("through")), "");
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(Path(link)))) << link;
    EXPECT_EQ(Read(Path(target)), "through") << link;
  }
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0644), 0);
  std::string heard;
  std::thread reader([&] { heard = Read(Path("fifo")); });
  EXPECT_EQ(machine::WriteWholeFile(Path("fifo"), Bytes("streamed")), "");
  reader.join();
  EXPECT_EQ(heard, "streamed");
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(Path("fifo"))));
  EXPECT_FALSE(fs::exists(Path("fifo.part")));
}

TEST_F(OutputFileTest, DirectoriesAndInputsAreRefusedUntouched) {
  Put(Path("input.mod"), "module");
  fs::create_symlink(Path("input.mod"), Path("link-to-input"));
  fs::create_directory(Path("folder"));
  struct {
    std::string path, error;
  } cases[] = {{Path("input.mod"), "is the input file; not written over"},
               {Path("link-to-input"), "is the input file; not written over"},
               {Path("folder"), "is a directory"},
               {Path("none/x.txt"), "cannot create it: No such file or directory"},
               {"", "no file name"}};
  for (const auto& c : cases) {
    EXPECT_EQ(machine::WriteWholeFile(c.path, Bytes("wav"), {Path("input.mod")}), c.error);
  }
  EXPECT_EQ(Read(Path("input.mod")), "module");
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(Path("link-to-input"))));
  EXPECT_FALSE(fs::exists(Path("input.mod.part")));
}

TEST_F(OutputFileTest, AWavToAFifoIsStreamedWithAnOpenEndedHeader) {
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0644), 0);
  std::string heard;
  std::thread reader([&] { heard = Read(Path("fifo")); });
  machine::Gf1WavWriter wav;
  ASSERT_TRUE(wav.Open(Path("fifo"), 0)) << wav.error();  // the card's own rate
  const std::vector<int16_t> frames(2 * 100, 7);
  EXPECT_TRUE(wav.Write(frames.data(), 100, 20));
  EXPECT_TRUE(wav.Finish()) << wav.error();
  reader.join();
  ASSERT_EQ(heard.size(), 44u + 400);
  uint32_t rate = 0, data = 0;
  std::memcpy(&rate, &heard[24], 4);
  std::memcpy(&data, &heard[40], 4);
  EXPECT_EQ(rate, 30870u);  // 617400 / 20 voices, known from the first frames
  EXPECT_GT(data, 400u);    // the length was not known when the header went out
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(Path("fifo"))));
}

TEST_F(OutputFileTest, APartFileLeftBehindIsReplacedOnlyWhenItIsAPlainFile) {
  // A plain NAME.part is what a stopped run of ours leaves: the next run writes over it.
  Put(Path("song.wav.part"), "stale");
  EXPECT_EQ(machine::WriteWholeFile(Path("song.wav"), Bytes("fresh")), "");
  EXPECT_EQ(Read(Path("song.wav")), "fresh");
  EXPECT_FALSE(fs::exists(fs::symlink_status(Path("song.wav.part"))));
  // A link by that name is not ours: what it points to stays as it was, and so does the link.
  Put(Path("precious.txt"), "keep me");
  fs::create_symlink(Path("precious.txt"), Path("other.wav.part"));
  machine::WriteWholeFile(Path("other.wav"), Bytes("fresh"));
  EXPECT_EQ(Read(Path("precious.txt")), "keep me");
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(Path("other.wav.part"))));
  EXPECT_FALSE(fs::is_symlink(fs::symlink_status(Path("other.wav"))));
}

TEST_F(OutputFileTest, AStreamWhoseReaderHasGoneFailsInsteadOfReportingSuccess) {
  // A pipe reader that quits early (`modrender ... -o fifo` read by `head`): the write fails.
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0644), 0);
  std::thread reader([&] { close(open(Path("fifo").c_str(), O_RDONLY)); });
  machine::OutputFile out;
  ASSERT_TRUE(out.Open(Path("fifo"))) << out.error();
  reader.join();
  ASSERT_TRUE(out.streaming());
  const auto old_handler = signal(SIGPIPE, SIG_IGN);
  std::fputs("nobody hears this", out.stream());
  const bool committed = out.Commit();
  signal(SIGPIPE, old_handler);
  EXPECT_FALSE(committed);
  EXPECT_EQ(out.error(), std::string("cannot write: ") + std::strerror(EPIPE));
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(Path("fifo"))));
}

}  // namespace
