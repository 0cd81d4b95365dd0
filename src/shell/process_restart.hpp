#pragma once

#include <string>
#include <vector>

namespace tavra::shell {

// Replaces this process with `executable`, started with `arguments` (the first is the name it is
// started as). Only standard input, output and error cross into the new program: every other
// descriptor of this process, whoever opened it and however, is closed by the exec. Returns only
// when the exec failed, with errno set.
void exec_with_standard_streams_only(const std::string& executable, std::vector<std::string>& arguments) noexcept;

}  // namespace tavra::shell
