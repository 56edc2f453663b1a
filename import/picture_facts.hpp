// A picture's size, read from its header by the importer's own decoder and nothing more: what
// the generated header of a texture build needs, without decoding a single row.
#ifndef TINCTOR_IMPORT_PICTURE_FACTS_HPP
#define TINCTOR_IMPORT_PICTURE_FACTS_HPP

#include <cstddef>

#include "import/decode_picture.hpp"

namespace tinctor {

// decode_result::done with `facts` filled, or the decoder's reason for refusing the header.
// No limit on the size is applied here: the conversion itself applies them.
decode_result read_picture_facts(const unsigned char* data, std::size_t size, picture_facts& facts);

}  // namespace tinctor

#endif
