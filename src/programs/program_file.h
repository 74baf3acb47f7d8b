// Program files (cx10): one program of the program table, its step count, its global
// material slots and every step. A refused file changes nothing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "app/text.h"
#include "project/project.h"

namespace v860 {

inline constexpr char kProgramExtension[] = "cx10";
inline constexpr char kProgramVersionMessage[] = "文件版本不符！！！";
inline constexpr std::uint8_t kProgramTag[3] = {0x17, 0x01, 0x14};
inline constexpr std::uint8_t kOldProgramTag[3] = {0x16, 0x11, 0x19};
inline constexpr std::size_t kProgramHeaderBytes = 213;
inline constexpr std::size_t kProgramStepBytes = 203;
inline constexpr std::size_t kOldProgramStepBytes = 201;

// The current layout: tag, step count, nine zeros, the global slots, then every step.
Bytes WriteProgramFile(const Program& program);

// Fills `program` from a file's bytes. Empty text when read; otherwise the message for the
// user and the program is exactly as it was. A file shorter than its step count declares is
// refused like an unknown tag; bytes after the last step are ignored. Only the fields the
// file carries change: the bass-step flag and the steps after the file's last keep theirs.
std::string ReadProgramFile(std::span<const std::uint8_t> bytes, Program& program);

// The same on files; writing replaces the file atomically. Empty text on success.
std::string LoadProgramFile(const std::filesystem::path& file, Program& program);
std::string SaveProgramFile(const std::filesystem::path& file, const Program& program);

}  // namespace v860
