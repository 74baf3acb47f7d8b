// key=value text files without sections (set.ini, the scene remarks file).
// Files are UTF-8 when valid, else GBK as written on Chinese Windows; they are written
// back in the encoding they were read in, and new files are UTF-8. Keys and values in
// this interface are UTF-8.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace v860 {

// The value of the last line that starts with key + "="; empty when none or no file.
std::string ReadKeyValue(const std::filesystem::path& file, std::string_view key);
// Replace every matching line, or append one; create the file when missing. Written
// atomically with CR LF line ends. False when the file cannot be written.
bool WriteKeyValue(const std::filesystem::path& file, std::string_view key, std::string_view value);

// Write a whole file through a temporary file in the same folder and a rename.
bool WriteFileAtomically(const std::filesystem::path& file, std::string_view bytes);
bool ReadWholeFile(const std::filesystem::path& file, std::string& bytes, std::size_t limit = 256u << 20);

}  // namespace v860
