// The working buffer shared by the image writer and reader, the upload, the firmware
// upgrade and the material and program files. Every access is bounded: an access outside
// the buffer fails and changes nothing.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>

#include "app/text.h"

namespace v860 {

class ImageBuffer {
 public:
  static constexpr std::size_t kCapacity = 2097001;  // positions 0..2,097,000
  static constexpr std::size_t kLastPosition = kCapacity - 1;

  ImageBuffer() = default;
  explicit ImageBuffer(Bytes bytes);

  // Writing grows the buffer on demand, never past kCapacity.
  bool AppendByte(std::int64_t value);
  bool AppendTextBytes(const Text& text);
  // `count` copies of `value`, or the bytes of `bytes`, at once: all or nothing.
  bool AppendFill(std::size_t count, std::uint8_t value);
  bool AppendBytes(std::span<const std::uint8_t> bytes);
  bool Write32At(std::size_t position, std::int64_t value);
  bool Write16At(std::size_t position, std::int64_t value);

  std::optional<std::uint8_t> ReadNextByte();
  std::optional<std::uint8_t> ByteAt(std::size_t position) const;
  std::optional<Text> ReadTextBytes(std::size_t count);
  // Fails on a first byte of 0x80 or more, as the format never holds such offsets.
  std::optional<std::uint32_t> Read32At(std::size_t position) const;

  void Clear();
  std::size_t writePosition = 0;
  std::size_t readPosition = 0;
  const Bytes& bytes() const { return data_; }
  std::size_t size() const { return data_.size(); }
  // The image: positions 0 .. writePosition - 1.
  Bytes Image() const;
  // The same, moved out; the buffer is empty afterwards.
  Bytes TakeImage();
  void Reserve(std::size_t bytes) { data_.reserve(std::min(bytes, kCapacity)); }

 private:
  bool EnsureSize(std::size_t size);
  Bytes data_;
};

}  // namespace v860
