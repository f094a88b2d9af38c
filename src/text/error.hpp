// The one base of the program's failures: its what() is the text shown to the user.
#pragma once

#include <stdexcept>
#include <string>

namespace lingwell {

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace lingwell
