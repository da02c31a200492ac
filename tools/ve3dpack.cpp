// ve3dpack: builds one "VE3D" resource container (sprite sheets, bitmap fonts, composite sprites,
// localized texts) from a plain line-based description.
//
//   ve3dpack <description.txt> <output>
//
// One statement per line; words are separated by spaces or tabs; empty lines and lines whose first
// word starts with '#' are ignored. Numbers are decimal integers within their 16-bit fields.
//
//   sheet <image>                                    a sprite sheet (one SPRT chunk); the image name
//                                                    is relative to the output file's folder
//   sprite <name> <x> <y> <width> <height> <pivotX> <pivotY>
//                                                    a sprite of the last sheet
//   font <image> <leading> <tracking>                a bitmap font (one FONT chunk)
//   glyph <code> <x> <y> <width> <height> <baseline> a glyph of the last font; code is a UTF-16
//                                                    unit, decimal, 0x41 or U+0041; baseline runs
//                                                    from the glyph's top down to the baseline
//   composite <name>                                 a composite sprite (all go into one COMP chunk)
//   part <sprite> <x> <y>                            a part of the last composite: where the
//                                                    sprite's pivot lies from the composite's origin
//   locales <code> [<code> ...]                      the text locales, in order (one TEXT chunk)
//   text <id> <locale> <text>                        the text of an id in a locale: the rest of the
//                                                    line after one space, with the escapes \n, \t,
//                                                    \\ (a backslash); every id needs a text in
//                                                    every locale
//
// The output holds the SPRT chunks, the FONT chunks, the COMP chunk and the TEXT chunk, in that
// order, each of version 1.
//
// Errors (a number outside its field, a description that cannot be read or holds no statement)
// are printed as "ve3dpack: <description>: line <n>: <what>", system errors with their reason, and
// end the tool with status 1.

#include "ve3d_writer.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: ve3dpack <description.txt> <output>\n");
    return 2;
  }
  try {
    ve3dpack::writeFile(argv[2], ve3dpack::pack(ve3dpack::readDescriptionFile(argv[1])));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ve3dpack: %s: %s\n", argv[1], e.what());
    return 1;
  }
  return 0;
}
