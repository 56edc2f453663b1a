// Files and folders as every test program makes and reads them.
#ifndef TINCTOR_TESTS_SUPPORT_FILES_HPP
#define TINCTOR_TESTS_SUPPORT_FILES_HPP

#include <string>
#include <vector>

namespace support {

// The whole content of a file, empty when it cannot be read.
std::string read_file(const std::string& path);

// `content` as the whole of the file at `path` (UTF-8, as the programs take names, on Windows
// too), made or emptied first: whether all of it was written and the file closed.
bool write_file(const std::string& path, const std::string& content);

// The names in `folder` (UTF-8), sorted; a folder that cannot be listed throws, as a failure of
// the test that asked.
std::vector<std::string> names_in(const std::string& folder);

// A new, empty folder `root`/NAME-N/work, numbered so that a repeated test (--gtest_repeat)
// gets one of its own, open to every user so that unprivileged runs may create files in it;
// empty where it cannot be made.
std::string fresh_folder(const std::string& root, const std::string& name);

}  // namespace support

#endif
