#pragma once
// A temporary folder of a test's own, removed with everything in it at the end.

#include <string>
#include <vector>

namespace testing_support {

class TempFolder {
 public:
  TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder();

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  void write(const std::string& name, const std::string& bytes) const;
  std::string read(const std::string& name) const;  // fails the test when missing
  bool exists(const std::string& name) const;
  std::vector<std::string> files() const;  // sorted names

 private:
  std::string path_;
};

}  // namespace testing_support
