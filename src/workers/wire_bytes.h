#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

namespace quorvel {

// Appends fixed-size numbers and length-prefixed byte strings. Both ends of a channel are the
// same build on the same machine, so numbers travel in the machine's own byte order.
class ByteWriter {
  public:
    template <typename T>
    void put(T value) {
        static_assert(std::is_arithmetic_v<T>);
        char raw[sizeof(T)];
        std::memcpy(raw, &value, sizeof(T));
        bytes_.append(raw, sizeof(T));
    }
    void put_bytes(std::string_view data) {
        put(static_cast<std::uint32_t>(data.size()));
        bytes_.append(data);
    }
    std::string& bytes() { return bytes_; }

  private:
    std::string bytes_;
};

// Reads what a ByteWriter wrote, trusting nothing: every read checks what remains, and a byte
// string longer than its stated limit is refused before anything is copied.
class ByteReader {
  public:
    explicit ByteReader(std::string_view bytes) : rest_(bytes) {}

    template <typename T>
    bool get(T& value) {
        static_assert(std::is_arithmetic_v<T>);
        if (rest_.size() < sizeof(T)) return false;
        std::memcpy(&value, rest_.data(), sizeof(T));
        rest_.remove_prefix(sizeof(T));
        return true;
    }
    bool get_bytes(std::string& out, std::size_t max_size) {
        std::uint32_t size = 0;
        if (!get(size) || size > max_size || size > rest_.size()) return false;
        out.assign(rest_.data(), size);
        rest_.remove_prefix(size);
        return true;
    }
    std::size_t remaining() const { return rest_.size(); }

  private:
    std::string_view rest_;
};

}  // namespace quorvel
