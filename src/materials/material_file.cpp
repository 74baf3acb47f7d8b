/*
 * Serialises one material, with its steps and the fixture's channel descriptions, to and from the
 * byte layout of material files, and loads and saves such files. WriteMaterialFile validates
 * first, then writes a header, the name, the step count, the modes, the channel flags, one
 * fixed-size block per step, and a trailer of descriptions, all through a TransferWriter capped at
 * kMaterialFileLimit. ReadMaterialFile checks the header to choose between the two known layouts
 * and fills a copy of the material. It commits that copy only after the body has been read whole.
 * The trailer is optional and feeds the remarks only. LoadMaterialFile and SaveMaterialFile add
 * the file I/O around these two.
 */
#include "materials/material_file.h"

#include <algorithm>
#include <bit>
#include <fstream>

#include "app/atomic_file.h"
#include "fixtures/transfer_buffer.h"

namespace v860 {

namespace {

std::string N(int n) { return std::to_string(n); }

// Offset of a cell in a full 20×40 grid, with units and channels both 1-based: unit 2, channel 3
// gives 1*40 + 2 = 42, so its value and fade sit at block bytes 86 and 87.
inline std::size_t Cell(int unit, int channel) {
  return static_cast<std::size_t>(unit - 1) * kChannels + static_cast<std::size_t>(channel - 1);
}

// Lengths, steps and modes are written below as single bytes or a word with plain casts, so
// anything out of range is refused here, before a byte is produced; the first problem found is the
// message returned.
std::string CheckWritable(const Material& material, const Fixture& fixture) {
  if (material.name.size() > kMaxTwoByteText)
    return "素材名称有" + N(static_cast<int>(material.name.size())) + "个字符，超过255个字符，不能保存！";
  for (int c = 1; c <= kChannels; ++c)
    if (fixture.channelDescription[c].size() > kMaxTwoByteText)
      return "通道" + N(c) + "的备注超过255个字符，不能保存！";
  if (material.stepCount < 0 || material.stepCount > kMaterialSteps)
    return "素材的步数" + N(material.stepCount) + "超过350，不能保存！";
  if (material.triggerMode < 0 || material.triggerMode > 255 || material.callMode < 0 || material.callMode > 255)
    return "素材的触发模式或调用模式超出0~255，不能保存！";
  return {};
}

// The trailer after the body: header, `count` lengths, then the texts. Anything short of
// that leaves every remark empty.
ChannelRemarks ReadTrailer(TransferReader& in, int count) {
  // Returned on every early exit, so a trailer that is cut short or malformed yields no remarks at
  // all rather than some of them.
  ChannelRemarks remarks{};
  for (const std::uint8_t b : kMaterialTrailer) {
    const auto read = in.Byte();
    if (!read || *read != b) return remarks;
  }
  std::array<std::uint8_t, kChannels + 1> lengths{};
  for (int c = 1; c <= count; ++c) {
    const auto length = in.Byte();
    if (!length) return remarks;
    lengths[static_cast<std::size_t>(c)] = *length;
  }
  // Texts go into a separate array so that a failure part-way through still returns the empty
  // `remarks`.
  ChannelRemarks read{};
  for (int c = 1; c <= count; ++c) {
    auto text = in.TextBody(lengths[static_cast<std::size_t>(c)]);
    if (!text) return remarks;
    read[static_cast<std::size_t>(c)] = std::move(*text);
  }
  return read;
}

// Channel flags are stored as one byte: negatives become 0 and anything above 255 is capped, so
// 300 is written as 255.
std::uint8_t UsedByte(std::int16_t used) { return used > 0 ? static_cast<std::uint8_t>(used > 255 ? 255 : used) : 0; }

}  // namespace

MaterialFileWrite WriteMaterialFile(const Material& material, const Fixture& fixture) {
  MaterialFileWrite result;
  result.error = CheckWritable(material, fixture);
  if (!result.ok()) return result;

  TransferWriter out(kMaterialFileLimit);
  for (const std::uint8_t b : kMaterialHeader170330) out.Byte(b);
  out.Byte(static_cast<std::uint8_t>(material.name.size()));
  out.TextBody(material.name);
  out.Word(static_cast<std::uint16_t>(material.stepCount));
  // With zero steps the modes, flags and step blocks are left out entirely, and the trailer
  // follows the step count directly; ReadMaterialFile expects the same.
  if (material.stepCount >= 1) {
    out.Byte(static_cast<std::uint8_t>(material.triggerMode));
    out.Byte(static_cast<std::uint8_t>(material.callMode));
    for (int i = 0; i < 6; ++i) out.Byte(0);
    for (int c = 1; c <= kChannels; ++c) out.Byte(UsedByte(material.channelUsed[c]));
    // Each step goes out as one block: zeros, then what the step stores.
    std::array<std::uint8_t, kMaterialStepBytes> block;
    // A step the material never stored is still written, as a zero block, so the file always holds
    // exactly stepCount blocks of kMaterialStepBytes each.
    for (int s = 1; s <= material.stepCount; ++s) {
      block.fill(0);
      if (const MaterialStep* step = material.FindStep(s)) {
        block[0] = step->stepTime;
        block[1] = step->stepSeparator;
        const std::size_t columns = step->StoredColumns();
        // The step keeps only its stored channels, packed: each unit row holds `columns` values
        // followed by `columns` fades. These are spread back into the full grid at their real
        // channel positions. With channels 2 and 5 stored, column 1 is channel 5, so its value is
        // row[1] and its fade is row[columns + 1].
        for (int u = 1; u <= step->StoredUnits(); ++u) {
          const std::uint8_t* row = step->UnitRow(static_cast<std::size_t>(u - 1));
          std::size_t column = 0;
          for (int c = 1; c <= kChannels; ++c) {
            if (!step->ChannelStored(c)) continue;
            std::uint8_t* pair = block.data() + 2 + 2 * Cell(u, c);
            pair[0] = row[column];
            pair[1] = row[columns + column];
            ++column;
          }
        }
      }
      out.Block(block);
    }
  }
  for (const std::uint8_t b : kMaterialTrailer) out.Byte(b);
  for (int c = 1; c <= kChannels; ++c) out.Byte(static_cast<std::uint8_t>(fixture.channelDescription[c].size()));
  for (int c = 1; c <= kChannels; ++c) out.TextBody(fixture.channelDescription[c]);
  // The writer stops at kMaterialFileLimit, so overflow is checked once, after everything has been
  // written, and no partial bytes are handed out.
  if (out.full()) {
    result.error = "素材文件将超过" + std::to_string(kMaterialFileLimit) + "字节，不能保存！";
    return result;
  }
  result.bytes = out.Take();
  return result;
}

std::string ReadMaterialFile(std::span<const std::uint8_t> bytes, Material& material, const Fixture& fixture,
                             MaterialReadOptions options, ChannelRemarks* remarks) {
  // Bytes past the limit are ignored rather than refused, matching the amount LoadMaterialFile
  // reads.
  if (bytes.size() > kMaterialFileLimit) bytes = bytes.first(kMaterialFileLimit);
  TransferReader in(bytes);
  std::uint8_t header[3] = {};
  for (auto& b : header) {
    const auto read = in.Byte();
    if (!read) return kWrongVersionMessage;
    b = *read;
  }
  const bool old = std::equal(header, header + 3, kMaterialHeader161120);
  if (!old && !std::equal(header, header + 3, kMaterialHeader170330)) return kWrongVersionMessage;

  const auto nameLength = in.Byte();
  if (!nameLength) return kShortMaterialMessage;
  auto name = in.TextBody(*nameLength);
  if (!name) return kShortMaterialMessage;
  const auto steps = in.Word();
  if (!steps) return kShortMaterialMessage;
  if (*steps > kMaterialSteps) return kStepCountMessage;

  // Everything goes into a copy, which replaces the material only once the file was whole.
  Material read = material;
  read.name = std::move(*name);
  read.stepCount = *steps;
  if (*steps >= 1) {
    const auto trigger = in.Byte();
    const auto call = in.Byte();
    if (!trigger || !call) return kShortMaterialMessage;
    read.triggerMode = *trigger;
    read.callMode = *call;
    for (int i = 0; i < 6; ++i)
      if (!in.Byte()) return kShortMaterialMessage;

    const int rows = options.legacy20 ? 20 : kChannels;
    // A 161120 file has the shape of the fixture it is read into.
    const int fileChannels = old ? std::clamp(fixture.channelCount, 0, kChannels) : rows;
    const int fileUnits = old ? std::clamp(fixture.unitCount, 0, kUnits) : kUnits;
    // Flags above the file's channel count would otherwise keep stale values and mark channels as
    // carried.
    if (old)
      for (int c = 1; c <= rows; ++c) read.channelUsed[c] = 0;
    for (int c = 1; c <= fileChannels; ++c) {
      const auto used = in.Byte();
      if (!used) return kShortMaterialMessage;
      read.channelUsed[c] = *used;
    }
    std::uint64_t carried = 0;  // bit c - 1: channel c has a value and a fade mark per unit
    for (int c = 1; c <= fileChannels; ++c)
      if (!old || read.channelUsed[c] > 0) carried |= std::uint64_t{1} << (c - 1);
    // Bytes per step: with 8 units and 3 flagged channels this is 2 + 2*8*3 = 50. The full layout
    // gives 2 + 2*20*40 = 1602, and legacy20 gives 2 + 2*20*20 = 802.
    const std::size_t stepBytes =
        2 + 2 * static_cast<std::size_t>(fileUnits) * static_cast<std::size_t>(std::popcount(carried));
    // Dividing rather than multiplying avoids overflow, and it guarantees that each Take below
    // succeeds, so dereferencing its result is covered by this check.
    if (in.remaining() / stepBytes < *steps) return kShortMaterialMessage;

    for (int s = 1; s <= *steps; ++s) {
      const std::span<const std::uint8_t> step = *in.Take(stepBytes);
      // A step never stored reads as zeros: an all-zero one stays unstored.
      if (!read.FindStep(s) && AllZero(step)) continue;
      MaterialStep& st = read.StepAt(s);
      st.stepTime = step[0];
      st.stepSeparator = step[1];
      st.FillPairs(fileUnits, carried, step.data() + 2);
    }
  }
  // The trailer never causes a refusal: a body read in full is accepted even when the remarks come
  // back empty.
  if (remarks) *remarks = ReadTrailer(in, options.legacy20 ? 20 : kChannels);
  material = std::move(read);
  return {};
}

std::string LoadMaterialFile(const std::filesystem::path& file, Material& material, const Fixture& fixture,
                             MaterialReadOptions options, ChannelRemarks* remarks) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return "无法读取文件：" + file.string();
  std::ifstream in(file, std::ios::binary);
  if (!in) return "无法读取文件：" + file.string();
  // One read of up to the limit; a shorter file sets only eof/fail, and gcount gives the real
  // size. Only bad(), a real I/O error, is refused.
  Bytes bytes(kMaterialFileLimit);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (in.bad()) return "无法读取文件：" + file.string();
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return ReadMaterialFile(bytes, material, fixture, options, remarks);
}

std::string SaveMaterialFile(const std::filesystem::path& file, const Material& material, const Fixture& fixture) {
  const MaterialFileWrite written = WriteMaterialFile(material, fixture);
  return written.ok() ? SaveFileBytes(file, written.bytes) : written.error;
}

}  // namespace v860
