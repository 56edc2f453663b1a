// Names beyond ASCII, in UTF-8 as the tests hold names, for every program's end-to-end test:
// each with the look-alike a program reading its arguments through Windows' ANSI code page
// would take it for (empty where that gives `?` instead), which must be left as it was.
#ifndef TINCTOR_TESTS_UNUSUAL_NAMES_HPP
#define TINCTOR_TESTS_UNUSUAL_NAMES_HPP

#include <cstddef>
#include <string>
#include <vector>

namespace names {

struct unusual_name {
  const char* tag;  // for test names
  std::string name;
  std::string look_alike;
};

inline std::string times(const std::string& s, std::size_t n) {
  std::string r;
  for (std::size_t i = 0; i < n; ++i) r += s;
  return r;
}

// The names end in ".raw"; a test that needs another extension takes the stem.
inline std::vector<unusual_name> unusual_names() {
  return {
      {"Latin", "\xc5\x81\xc3\xb3" "d\xc5\xba.raw", "L\xc3\xb3" "dz.raw"},             // Łódź beside Lódz
      {"Cyrillic", "\xd0\xb6\xd1\x91\xd0\xbb\xd1\x82\xd1\x8b\xd0\xb9.raw", ""},        // жёлтый
      // 漢字表ソ: the last two end in 0x5C (`\`) in code page 932.
      {"Cjk", "\xe6\xbc\xa2\xe5\xad\x97\xe8\xa1\xa8\xe3\x82\xbd.raw", ""},
      {"BeyondTheBasicPlane", "\xf0\x9f\x98\x80\xf0\xa0\x9c\x8e.raw", ""},              // an emoji, a CJK extension B
      {"FullwidthLetter", "\xef\xbd\x81.raw", "a.raw"},                                 // ａ beside a
      {"LetterWithMacron", "\xc4\x80.raw", "A.raw"},                                    // Ā beside A
      // Long enough that a temporary's name beside it is cut short, inside a character.
      {"LongCjk", "a" + times("\xe6\xbc\xa2", 78) + ".raw", ""},  // 239 bytes, a file system's longest is 255
      {"DivisionSlashes", "sub\xe2\x88\x95..\xe2\x88\x95..\xe2\x88\x95" "escaped.raw", ""},  // sub∕..∕..∕escaped.raw
  };
}

// `name` with its ".raw" made `extension`.
inline std::string with_extension(const std::string& name, const std::string& extension) {
  return name.empty() ? name : name.substr(0, name.size() - 4) + extension;
}

}  // namespace names

#endif
