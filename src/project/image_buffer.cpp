/*
 * Keeps a byte vector capped at kCapacity with separate write and read positions. Writes grow the
 * vector on demand, zero-filling any gap, and fail without a change when they would pass the cap.
 * Reads return nothing past the current size. The image is the bytes before writePosition.
 */
#include "project/image_buffer.h"

namespace v860 {

ImageBuffer::ImageBuffer(Bytes bytes) : data_(std::move(bytes)) {
  // An oversized input is cut to kCapacity, and writing resumes right after its last byte.
  if (data_.size() > kCapacity) data_.resize(kCapacity);
  writePosition = data_.size();
}

bool ImageBuffer::EnsureSize(std::size_t size) {
  if (size > kCapacity) return false;
  if (data_.size() < size) data_.resize(size, 0);
  return true;
}

bool ImageBuffer::AppendByte(std::int64_t value) {
  if (value < 0 || value > 255 || writePosition > kLastPosition) return false;
  // Appending at the very end only pushes. A writePosition set inside the data overwrites, and one
  // set past it first pads with zeros.
  if (writePosition == data_.size()) {
    data_.push_back(static_cast<std::uint8_t>(value));
    ++writePosition;
    return true;
  }
  if (!EnsureSize(writePosition + 1)) return false;
  data_[writePosition++] = static_cast<std::uint8_t>(value);
  return true;
}

bool ImageBuffer::AppendTextBytes(const Text& text) {
  // Comparing against half the free room keeps text.size() * 2 from overflowing. Each unit is then
  // written high byte first.
  if (writePosition > kCapacity || text.size() > (kCapacity - writePosition) / 2) return false;
  const std::size_t end = writePosition + text.size() * 2;
  if (data_.size() < end) data_.resize(end);
  std::uint8_t* out = data_.data() + writePosition;
  for (char16_t c : text) {
    *out++ = static_cast<std::uint8_t>(c >> 8);
    *out++ = static_cast<std::uint8_t>(c & 0xFF);
  }
  writePosition = end;
  return true;
}

bool ImageBuffer::AppendFill(std::size_t count, std::uint8_t value) {
  if (writePosition > kCapacity || count > kCapacity - writePosition) return false;
  const std::size_t end = writePosition + count;
  if (data_.size() < end) data_.resize(end);  // also zeroes any gap before writePosition
  std::fill(data_.begin() + static_cast<std::ptrdiff_t>(writePosition),
            data_.begin() + static_cast<std::ptrdiff_t>(end), value);
  writePosition = end;
  return true;
}

bool ImageBuffer::AppendBytes(std::span<const std::uint8_t> bytes) {
  if (writePosition > kCapacity || bytes.size() > kCapacity - writePosition) return false;
  const std::size_t end = writePosition + bytes.size();
  if (data_.size() < end) data_.resize(end);
  std::copy(bytes.begin(), bytes.end(), data_.begin() + static_cast<std::ptrdiff_t>(writePosition));
  writePosition = end;
  return true;
}

bool ImageBuffer::Write32At(std::size_t position, std::int64_t value) {
  // Checking against kCapacity - 4 keeps position + 4 within the cap without overflow.
  if (value < 0 || value > 0xFFFFFFFFLL || position > kCapacity - 4) return false;
  if (!EnsureSize(position + 4)) return false;
  for (int k = 0; k < 4; ++k) data_[position + k] = static_cast<std::uint8_t>(value >> (24 - 8 * k));
  return true;
}

bool ImageBuffer::Write16At(std::size_t position, std::int64_t value) {
  if (value < 0 || value > 0xFFFF || position > kCapacity - 2) return false;
  if (!EnsureSize(position + 2)) return false;
  data_[position] = static_cast<std::uint8_t>(value >> 8);
  data_[position + 1] = static_cast<std::uint8_t>(value & 0xFF);
  return true;
}

std::optional<std::uint8_t> ImageBuffer::ReadNextByte() {
  if (readPosition >= data_.size()) return std::nullopt;
  return data_[readPosition++];
}

std::optional<std::uint8_t> ImageBuffer::ByteAt(std::size_t position) const {
  if (position >= data_.size()) return std::nullopt;
  return data_[position];
}

std::optional<Text> ImageBuffer::ReadTextBytes(std::size_t count) {
  // The min keeps the subtraction from wrapping when readPosition lies past the data.
  if (count > (data_.size() - std::min(readPosition, data_.size())) / 2) return std::nullopt;
  Text out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    out.push_back(static_cast<char16_t>((data_[readPosition] << 8) | data_[readPosition + 1]));
    readPosition += 2;
  }
  return out;
}

std::optional<std::uint32_t> ImageBuffer::Read32At(std::size_t position) const {
  if (position >= data_.size() || data_.size() - position < 4) return std::nullopt;
  if (data_[position] >= 0x80) return std::nullopt;
  return (std::uint32_t{data_[position]} << 24) | (std::uint32_t{data_[position + 1]} << 16) |
         (std::uint32_t{data_[position + 2]} << 8) | data_[position + 3];
}

void ImageBuffer::Clear() {
  data_.clear();
  // Also asks the vector to give back its memory, not just its contents.
  data_.shrink_to_fit();
  writePosition = 0;
  readPosition = 0;
}

Bytes ImageBuffer::Image() const {
  // writePosition is a public field and may lie past the data. The image then stops at the data's
  // end.
  return Bytes(data_.begin(), data_.begin() + static_cast<std::ptrdiff_t>(std::min(writePosition, data_.size())));
}

Bytes ImageBuffer::TakeImage() {
  // The bytes past the image are dropped before the move. Clear then resets both positions.
  data_.resize(std::min(writePosition, data_.size()));
  Bytes out = std::move(data_);
  Clear();
  return out;
}

}  // namespace v860
