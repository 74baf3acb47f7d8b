// Music-like test songs written by the tests themselves: a kick on every beat over a snare,
// hi-hats between the beats and a held chord, as 16-bit mono WAV or FLAC.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace v860::test {

inline constexpr int kSongRate = 44100;

struct TestSong {
  std::vector<std::int16_t> samples;
  std::vector<double> beatsMs;  // where each kick starts
};

// `seconds` of music at `bpm`, the first kick `offsetMs` in.
inline TestSong MakeBeatSong(double bpm, double seconds, double offsetMs = 250) {
  const auto n = static_cast<std::size_t>(seconds * kSongRate);
  std::vector<double> mix(n, 0.0);
  std::uint32_t seed = 12345;
  const auto noise = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<double>(seed >> 8) / (1 << 23) - 1.0;
  };
  const auto add = [&](double startMs, double lengthMs, auto sound) {
    const auto first = static_cast<std::size_t>(startMs * kSongRate / 1000);
    const auto count = static_cast<std::size_t>(lengthMs * kSongRate / 1000);
    for (std::size_t i = 0; i < count && first + i < n; ++i)
      mix[first + i] += sound(static_cast<double>(i) / kSongRate);
  };
  TestSong song;
  const double beat = 60000.0 / bpm;
  int index = 0;
  for (double t = offsetMs; t < seconds * 1000; t += beat, ++index) {
    song.beatsMs.push_back(t);
    // Kick: a falling sine, 110 Hz down to 45 Hz.
    add(t, 300, [](double s) {
      const double phase = 2 * M_PI * (45 * s + 65 * (1 - std::exp(-s * 30)) / 30);
      return 0.8 * std::exp(-s * 12) * std::sin(phase);
    });
    // Snare on the second and fourth beat: noise and a tone.
    if (index % 2 == 1)
      add(t + 2, 180,
          [&noise](double s) { return std::exp(-s * 25) * (0.25 * noise() + 0.2 * std::sin(2 * M_PI * 190 * s)); });
    // Hi-hats on the off-beats.
    add(t + beat / 2, 60, [&noise](double s) { return 0.12 * std::exp(-s * 60) * noise(); });
  }
  // A held chord under it all.
  for (std::size_t i = 0; i < n; ++i) {
    const double s = static_cast<double>(i) / kSongRate;
    mix[i] += 0.05 * (std::sin(2 * M_PI * 220 * s) + std::sin(2 * M_PI * 277.2 * s) + std::sin(2 * M_PI * 329.6 * s));
  }
  song.samples.resize(n);
  for (std::size_t i = 0; i < n; ++i)
    song.samples[i] = static_cast<std::int16_t>(std::lround(std::clamp(mix[i], -1.0, 1.0) * 32000));
  return song;
}

inline void Put(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

inline std::string WavBytes(const std::vector<std::int16_t>& samples) {
  std::string out = "RIFF";
  const std::size_t data = samples.size() * 2;
  Put(out, 36 + data, 4);
  out += "WAVEfmt ";
  Put(out, 16, 4);
  Put(out, 1, 2);  // PCM
  Put(out, 1, 2);  // mono
  Put(out, kSongRate, 4);
  Put(out, kSongRate * 2, 4);
  Put(out, 2, 2);
  Put(out, 16, 2);
  out += "data";
  Put(out, data, 4);
  for (const std::int16_t s : samples) Put(out, static_cast<std::uint16_t>(s), 2);
  return out;
}

// FLAC with verbatim subframes: every decoder reads it, no encoder needed.
class BitWriter {
 public:
  void Bits(std::uint64_t value, int count) {
    for (int i = count - 1; i >= 0; --i) {
      current_ = static_cast<std::uint8_t>((current_ << 1) | ((value >> i) & 1));
      if (++filled_ == 8) {
        bytes_ += static_cast<char>(current_);
        current_ = 0;
        filled_ = 0;
      }
    }
  }
  std::string& bytes() { return bytes_; }

 private:
  std::string bytes_;
  std::uint8_t current_ = 0;
  int filled_ = 0;
};

inline std::uint8_t Crc8(const std::string& data, std::size_t from) {
  std::uint8_t crc = 0;
  for (std::size_t i = from; i < data.size(); ++i) {
    crc ^= static_cast<std::uint8_t>(data[i]);
    for (int b = 0; b < 8; ++b) crc = static_cast<std::uint8_t>(crc & 0x80 ? (crc << 1) ^ 0x07 : crc << 1);
  }
  return crc;
}

inline std::uint16_t Crc16(const std::string& data, std::size_t from) {
  std::uint16_t crc = 0;
  for (std::size_t i = from; i < data.size(); ++i) {
    crc ^= static_cast<std::uint16_t>(static_cast<std::uint8_t>(data[i]) << 8);
    for (int b = 0; b < 8; ++b) crc = static_cast<std::uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x8005 : crc << 1);
  }
  return crc;
}

inline std::string FlacBytes(const std::vector<std::int16_t>& samples) {
  constexpr std::size_t kBlock = 4096;
  BitWriter w;
  for (const char c : std::string("fLaC")) w.Bits(static_cast<std::uint8_t>(c), 8);
  w.Bits(1, 1);  // last metadata block
  w.Bits(0, 7);  // STREAMINFO
  w.Bits(34, 24);
  w.Bits(kBlock, 16);
  w.Bits(kBlock, 16);
  w.Bits(0, 24);
  w.Bits(0, 24);
  w.Bits(kSongRate, 20);
  w.Bits(0, 3);   // one channel
  w.Bits(15, 5);  // 16 bits
  w.Bits(samples.size(), 36);
  for (int i = 0; i < 4; ++i) w.Bits(0, 32);  // no MD5
  std::uint64_t frame = 0;
  for (std::size_t at = 0; at < samples.size(); at += kBlock, ++frame) {
    const std::size_t count = std::min(kBlock, samples.size() - at);
    const std::size_t start = w.bytes().size();
    w.Bits(0x3FFE, 14);
    w.Bits(0, 2);
    w.Bits(7, 4);  // block size in 16 bits after the header
    w.Bits(9, 4);  // 44.1 kHz
    w.Bits(0, 4);  // mono
    w.Bits(4, 3);  // 16 bits
    w.Bits(0, 1);
    if (frame < 0x80) {
      w.Bits(frame, 8);
    } else if (frame < 0x800) {
      w.Bits(0xC0 | (frame >> 6), 8);
      w.Bits(0x80 | (frame & 0x3F), 8);
    } else {
      w.Bits(0xE0 | (frame >> 12), 8);
      w.Bits(0x80 | ((frame >> 6) & 0x3F), 8);
      w.Bits(0x80 | (frame & 0x3F), 8);
    }
    w.Bits(count - 1, 16);
    w.Bits(Crc8(w.bytes(), start), 8);
    w.Bits(0, 1);
    w.Bits(1, 6);  // verbatim
    w.Bits(0, 1);
    for (std::size_t i = 0; i < count; ++i) w.Bits(static_cast<std::uint16_t>(samples[at + i]), 16);
    w.Bits(Crc16(w.bytes(), start), 16);
  }
  return w.bytes();
}

inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace v860::test
