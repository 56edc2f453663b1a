// tinctor-import --embed: the generated header, table and bytes of a library of textures, from a
// list the build writes, so that CMake and make only call it and no name passes through a shell.
#ifndef TINCTOR_EMBED_EMBED_TEXTURES_HPP
#define TINCTOR_EMBED_EMBED_TEXTURES_HPP

namespace tinctor {

// tinctor-import --embed NAME LIST HEADER TABLE [BYTES]
//
// NAME   the library's name, a C identifier: its arrays are NAME_textures and NAME_<texture>.
// LIST   one texture a line, in the table's order, its fields separated by tabs:
//          TEXTURE  FORMAT  CONVERTED  SOURCE  [WIDTH  [PALETTE  [PALETTE_NAME]]]
//        TEXTURE is the texture's name in the table (its path below the base, without its
//        extension), FORMAT one of tinctor-import's --format names, CONVERTED the texture's
//        file, SOURCE its source (a .png in any case is a picture, whose size is read from its
//        header; anything else raw 24-bit pixels, whose rows are WIDTH pixels, or of width and
//        height 0 without WIDTH), PALETTE the palette file of a ci4 or ci8 texture and
//        PALETTE_NAME the palette's own name where several textures share it (empty: the
//        texture's). Empty fields are empty; trailing ones may be left out. A name holding a
//        tab or a line break cannot be listed: the builds refuse such names first.
// HEADER the header to write; its file name is what TABLE includes.
// TABLE  the C file of the table; also of the bytes where BYTES is not given.
// BYTES  the C file that embeds the bytes with the assembler's .incbin.
//
// Every file is written only when its content changes, whole or not at all. Nothing is written
// if any texture is wrong (a size that does not match its picture or whole rows of WIDTH, a
// raw source shorter than one pixel, two textures that give one identifier); each is named on
// standard error. Returns the exit status: 0, 1 on a failure, 2 on wrong arguments.
int embed_textures(int argument_count, char** arguments);

}  // namespace tinctor

#endif
