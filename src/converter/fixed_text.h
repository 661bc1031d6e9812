// A fixed-length text: always exactly N bytes. Assigning pads a shorter text
// with spaces and cuts a longer one after its Nth byte; until the first
// assignment it holds N zero bytes.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

namespace converter {

template <std::size_t N>
class FixedText {
 public:
  FixedText() { bytes_.fill('\0'); }

  FixedText& operator=(std::string_view text) {
    const std::size_t kept = std::min(text.size(), N);
    std::copy_n(text.data(), kept, bytes_.data());
    std::fill(bytes_.begin() + static_cast<std::ptrdiff_t>(kept), bytes_.end(), ' ');
    return *this;
  }

  std::string_view view() const { return {bytes_.data(), N}; }
  char& operator[](std::size_t i) { return bytes_[i]; }
  char operator[](std::size_t i) const { return bytes_[i]; }
  static constexpr std::size_t size() { return N; }

 private:
  std::array<char, N> bytes_;
};

}  // namespace converter
