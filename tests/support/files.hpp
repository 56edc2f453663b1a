// Files and folders as every test program makes and reads them.
#ifndef TINCTOR_TESTS_SUPPORT_FILES_HPP
#define TINCTOR_TESTS_SUPPORT_FILES_HPP

#include <string>

namespace support {

// The whole content of a file, empty when it cannot be read.
std::string read_file(const std::string& path);

// A new, empty folder `root`/NAME-N/work, numbered so that a repeated test (--gtest_repeat)
// gets one of its own, open to every user so that unprivileged runs may create files in it;
// empty where it cannot be made.
std::string fresh_folder(const std::string& root, const std::string& name);

}  // namespace support

#endif
