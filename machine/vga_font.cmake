# The text mode font of the virtual screen: the VGA's 8x16 code page 437 font, from Debian's
# console-data package (a PSF file read from a VGA card). It is turned into a C++ table in the
# build tree when the build is configured; the font itself is never part of the checkout.
#
# vga_font_table(OUTPUT) writes OUTPUT: 256 brace-enclosed rows of 16 bytes, one a character.

set(VGA_FONT_PSF /usr/share/consolefonts/default8x16.psf.gz CACHE FILEPATH
  "The VGA 8x16 text font (PSF, code page 437 order), gzip-compressed")

# The 16-bit little-endian word at byte OFFSET of a hex string, as an upper-case hex number.
function(_vga_font_word hex offset out)
  math(EXPR at "${offset} * 2")
  string(SUBSTRING "${hex}" ${at} 4 word)
  string(SUBSTRING "${word}" 0 2 low)
  string(SUBSTRING "${word}" 2 2 high)
  string(TOUPPER "${high}${low}" word)
  set(${out} ${word} PARENT_SCOPE)
endfunction()

function(vga_font_table output)
  if(NOT EXISTS "${VGA_FONT_PSF}")
    message(FATAL_ERROR "The VGA text font ${VGA_FONT_PSF} is missing: run "
      "scripts/install-deps demo (it installs Debian's console-data package).")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${VGA_FONT_PSF}")
  find_program(GZIP_PROGRAM gzip REQUIRED)
  get_filename_component(folder "${output}" DIRECTORY)
  file(MAKE_DIRECTORY "${folder}")
  # Every file this writes has a name of its own (mktemp) until it is renamed into place: another
  # configure of the same build may run at the same time.
  _vga_font_temporary("${output}.psf" psf)
  execute_process(COMMAND ${GZIP_PROGRAM} -dc "${VGA_FONT_PSF}" OUTPUT_FILE "${psf}"
    RESULT_VARIABLE status)
  file(READ "${psf}" hex HEX)
  file(REMOVE "${psf}")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "Cannot decompress the VGA text font ${VGA_FONT_PSF}")
  endif()

  # PSF version 1: magic 36 04, a mode byte (bit 0: 512 glyphs, bit 1: a Unicode table follows
  # the glyphs), the glyph height; then the glyphs, one byte a row.
  string(SUBSTRING "${hex}" 0 4 magic)
  string(SUBSTRING "${hex}" 4 2 mode)
  string(SUBSTRING "${hex}" 6 2 height)
  if(NOT magic STREQUAL "3604" OR NOT height STREQUAL "10")
    message(FATAL_ERROR "${VGA_FONT_PSF} is not an 8x16 PSF font")
  endif()
  math(EXPR mode "0x${mode}")
  math(EXPR glyphs "256 + 256 * (${mode} & 1)")
  math(EXPR has_table "${mode} & 2")
  string(LENGTH "${hex}" length)
  math(EXPR bytes "${length} / 2")
  math(EXPR needed "4 + ${glyphs} * 16")
  if(bytes LESS needed)
    message(FATAL_ERROR "${VGA_FONT_PSF} is cut short")
  elseif(NOT has_table)
    message(FATAL_ERROR "${VGA_FONT_PSF} has no Unicode table to check its order with")
  endif()

  # The Unicode table: for each glyph, the characters it shows, ending in FFFF. Its first
  # character must be code page 437's for a few tell-tale slots.
  math(EXPR offset "4 + ${glyphs} * 16")
  set(glyph 0)
  set(first "")
  while(glyph LESS 256 AND offset LESS bytes)
    _vga_font_word("${hex}" ${offset} word)
    if(first STREQUAL "")
      set(first ${word})
      set(unicode_${glyph} ${word})
    endif()
    if(word STREQUAL "FFFF")
      math(EXPR glyph "${glyph} + 1")
      set(first "")
    endif()
    math(EXPR offset "${offset} + 2")
  endwhile()
  foreach(pair 1=263A 3=2665 65=0041 176=2591 196=2500 201=2554 219=2588 225=00DF)
    string(REPLACE "=" ";" pair "${pair}")
    list(GET pair 0 slot)
    list(GET pair 1 expected)
    if(NOT "${unicode_${slot}}" STREQUAL expected)
      message(FATAL_ERROR "${VGA_FONT_PSF} is not in code page 437 order: "
        "glyph ${slot} shows U+${unicode_${slot}}, not U+${expected}")
    endif()
  endforeach()

  set(table "// Generated from ${VGA_FONT_PSF} when the build was configured.\n")
  foreach(glyph RANGE 255)
    math(EXPR at "(4 + ${glyph} * 16) * 2")
    string(SUBSTRING "${hex}" ${at} 32 rows)
    string(REGEX REPLACE "(..)" "0x\\1, " rows "${rows}")
    string(REGEX REPLACE ", $" "" rows "${rows}")
    string(APPEND table "{${rows}},\n")
  endforeach()
  # An unchanged table is left untouched, so nothing rebuilds; a new one is renamed into place.
  if(EXISTS "${output}")
    file(READ "${output}" old)
    if(old STREQUAL table)
      return()
    endif()
  endif()
  _vga_font_temporary("${output}" new)
  file(WRITE "${new}" "${table}")
  file(CHMOD "${new}" FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  file(RENAME "${new}" "${output}")
endfunction()

# A new empty file named PREFIX.XXXXXX, its path in OUT.
function(_vga_font_temporary prefix out)
  execute_process(COMMAND mktemp "${prefix}.XXXXXX" OUTPUT_VARIABLE path
    OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "Cannot make a temporary file beside ${prefix}")
  endif()
  set(${out} "${path}" PARENT_SCOPE)
endfunction()
