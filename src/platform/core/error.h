// The base of every error Brivane throws: it carries the text a user may read.
#pragma once

#include <stdexcept>
#include <string>

namespace brivane {

class Error : public std::runtime_error {
  public:
    explicit Error(const std::string& description) : std::runtime_error(description) {}
    // The user-readable description, as the caller would show it.
    std::string description() const { return what(); }
};

}  // namespace brivane
