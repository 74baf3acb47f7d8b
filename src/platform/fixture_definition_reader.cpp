/*
 * Parses fixture-definition XML into a FixtureDefinition and reads many files ahead on worker
 * threads. ParseFixtureDefinition walks the top-level tokens, refuses declarations and entity
 * references, and passes the root to ReadRoot. ReadRoot dispatches children to ReadChannel and
 * ReadMode (which uses ReadHead) and skips unknown elements. DefinitionReadAhead's workers claim
 * file indices under one mutex, at most kAhead past what Next has taken, and store each result by
 * index; Next returns them in order.
 */
#include "platform/fixture_definition_reader.h"

#include <QByteArray>
#include <QXmlStreamReader>
#include <algorithm>
#include <system_error>
#include <utility>

#include "app/atomic_file.h"

namespace v860 {

namespace {

std::string S(QStringView text) { return text.toString().toStdString(); }
std::string Trimmed(QStringView text) { return S(text.trimmed()); }
std::string N(qint64 n) { return std::to_string(n); }

// Text inside nested elements is ignored, and the reader is left on the end element, so the
// callers' loops continue at the right level.
std::string ElementText(QXmlStreamReader& r) { return Trimmed(r.readElementText(QXmlStreamReader::SkipChildElements)); }

DefinitionChannel ReadChannel(QXmlStreamReader& r) {
  DefinitionChannel channel;
  channel.name = Trimmed(r.attributes().value(QLatin1StringView("Name")));
  channel.preset = Trimmed(r.attributes().value(QLatin1StringView("Preset")));
  while (r.readNextStartElement()) {
    if (r.name() == u"Group") {
      // A missing or non-numeric Byte gives 0; a value such as 5 becomes 1.
      channel.byte = std::clamp(r.attributes().value(QLatin1StringView("Byte")).toInt(), 0, 1);
      channel.group = ElementText(r);
    } else if (r.name() == u"Colour") {
      channel.colour = ElementText(r);
    } else {
      // Skipping the whole element keeps readNextStartElement on this element's direct children.
      r.skipCurrentElement();
    }
  }
  return channel;
}

std::vector<int> ReadHead(QXmlStreamReader& r) {
  std::vector<int> head;
  while (r.readNextStartElement()) {
    if (r.name() == u"Channel") {
      bool ok = false;
      const int c = r.readElementText(QXmlStreamReader::SkipChildElements).trimmed().toInt(&ok);
      // Non-numeric and negative entries are dropped, not refused.
      if (ok && c >= 0) head.push_back(c);
    } else {
      r.skipCurrentElement();
    }
  }
  return head;
}

DefinitionMode ReadMode(QXmlStreamReader& r) {
  DefinitionMode mode;
  mode.name = Trimmed(r.attributes().value(QLatin1StringView("Name")));
  std::vector<std::pair<qint64, std::string>> numbered;
  bool numbersValid = true;
  while (r.readNextStartElement()) {
    if (r.name() == u"Channel") {
      // Without a number a channel takes the next place.
      qint64 number = static_cast<qint64>(numbered.size());
      if (r.attributes().hasAttribute(QLatin1StringView("Number"))) {
        bool ok = false;
        number = r.attributes().value(QLatin1StringView("Number")).trimmed().toLongLong(&ok);
        // The channel is still kept; only the mode is marked.
        if (!ok || number < 0) numbersValid = false;
      }
      numbered.emplace_back(number, ElementText(r));
    } else if (r.name() == u"Head") {
      mode.heads.push_back(ReadHead(r));
    } else {
      r.skipCurrentElement();
    }
  }
  // A stable sort keeps duplicates in file order.
  std::stable_sort(numbered.begin(), numbered.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t i = 0; i < numbered.size(); ++i) {
    // After sorting, the numbers must be exactly 0..n-1: "0, 2" puts 2 at index 1, and "0, 0" puts
    // 0 at index 1; either marks the fault.
    if (numbered[i].first != static_cast<qint64>(i)) numbersValid = false;
    mode.channels.push_back(std::move(numbered[i].second));
  }
  // The mode is still returned with its channels and carries the fault.
  if (!numbersValid) mode.fault = "的通道编号重复或不连续";
  return mode;
}

void ReadRoot(QXmlStreamReader& r, FixtureDefinition& d) {
  while (r.readNextStartElement()) {
    const QStringView name = r.name();
    if (name == u"Manufacturer") {
      d.maker = ElementText(r);
    } else if (name == u"Model") {
      d.model = ElementText(r);
    } else if (name == u"Type") {
      d.type = ElementText(r);
    } else if (name == u"Channel") {
      d.channels.push_back(ReadChannel(r));
    } else if (name == u"Mode") {
      d.modes.push_back(ReadMode(r));
    } else {
      r.skipCurrentElement();
    }
  }
}

}  // namespace

DefinitionRead ParseFixtureDefinition(std::string_view bytes) {
  DefinitionRead result;
  if (bytes.size() > kMaxDefinitionBytes) {
    // Shifting by 20 converts bytes to MB: 4 << 20 gives 4.
    result.error = "文件超过" + N(kMaxDefinitionBytes >> 20) + " MB，不读取";
    return result;
  }
  // fromRawData does not copy, so `bytes` must outlive the reader, which it does here.
  QXmlStreamReader r(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())));
  // Declarations are refused below before any content; this bounds what could slip past.
  r.setEntityExpansionLimit(0);
  FixtureDefinition d;
  bool rootSeen = false;
  // Stops at the first refusal.
  while (!r.atEnd() && result.error.empty()) {
    switch (r.readNext()) {
      case QXmlStreamReader::DTD:
        if (!r.entityDeclarations().isEmpty() || !r.notationDeclarations().isEmpty())
          result.error = "含有实体声明，不读取";
        break;
      case QXmlStreamReader::EntityReference:
        result.error = "含有实体引用，不读取";
        break;
      case QXmlStreamReader::StartElement:
        // The first start element is the root; ReadRoot consumes it through its end tag.
        if (r.name() != u"FixtureDefinition") {
          result.error = "不是灯具定义（根元素为<" + S(r.name()) + ">）";
        } else {
          rootSeen = true;
          ReadRoot(r, d);
        }
        break;
      default:
        break;
    }
  }
  // A refusal is reported in place of any XML error that follows it.
  if (!result.error.empty()) return result;
  if (r.hasError()) {
    result.error = "不是有效的XML：" + S(r.errorString()) + "（第" + N(r.lineNumber()) + "行）";
    return result;
  }
  if (!rootSeen) {
    result.error = "不是灯具定义（没有根元素）";
    return result;
  }
  // A definition is accepted only with both a maker and a model.
  if (d.maker.empty() || d.model.empty()) {
    result.error = "灯具定义缺少厂家或型号";
    return result;
  }
  result.definition = std::move(d);
  return result;
}

DefinitionRead ReadFixtureDefinition(const std::filesystem::path& file) {
  DefinitionRead result;
  std::error_code ec;
  const auto size = std::filesystem::file_size(file, ec);
  std::string bytes, why;
  // Checking the size first avoids reading a huge file; if file_size fails, ReadWholeFile's own
  // limit still bounds the read.
  if (!ec && size > kMaxDefinitionBytes) {
    result.error = "文件超过" + N(kMaxDefinitionBytes >> 20) + " MB，不读取";
  } else if (!ReadWholeFile(file, bytes, kMaxDefinitionBytes, &why)) {
    result.error = "无法读取：" + why;
  } else {
    result = ParseFixtureDefinition(bytes);
  }
  if (!result.error.empty()) result.error = file.string() + ": " + result.error;
  return result;
}

DefinitionReadAhead::DefinitionReadAhead(std::vector<std::filesystem::path> files, unsigned workers)
    : files_(std::move(files)), results_(files_.size()) {
  // hardware_concurrency may be 0; max(1, 0) - 1 is 0, which the clamp raises to 1. Eight cores
  // give 7.
  if (workers == 0) workers = std::max(1u, std::thread::hardware_concurrency()) - 1;
  workers = std::clamp(workers, 1u, 8u);
  // Never more workers than files, so an empty list starts none.
  for (unsigned i = 0; i < workers && i < files_.size(); ++i) workers_.emplace_back([this] { Work(); });
}

DefinitionReadAhead::~DefinitionReadAhead() {
  {
    std::lock_guard lock(mutex_);
    // Set under the lock so that no worker waiting in Work misses it.
    stopping_ = true;
  }
  room_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void DefinitionReadAhead::Work() {
  for (;;) {
    std::size_t index = 0;
    {
      std::unique_lock lock(mutex_);
      // E.g. with taken_ at 0, workers claim indices 0..63 and then wait until Next takes one.
      room_.wait(lock, [this] { return stopping_ || claimed_ >= files_.size() || claimed_ < taken_ + kAhead; });
      if (stopping_ || claimed_ >= files_.size()) return;
      index = claimed_++;
    }
    // The file is read outside the lock so that workers parse in parallel.
    DefinitionRead read = ReadFixtureDefinition(files_[index]);
    {
      std::lock_guard lock(mutex_);
      results_[index] = std::move(read);
    }
    ready_.notify_all();
  }
}

DefinitionRead DefinitionReadAhead::Next() {
  std::unique_lock lock(mutex_);
  // Past the end: a read with neither a definition nor an error.
  if (taken_ >= files_.size()) return {};
  const std::size_t index = taken_;
  ready_.wait(lock, [this, index] { return results_[index].has_value(); });
  DefinitionRead read = std::move(*results_[index]);
  // Emptying the slot frees the moved-from result's memory now rather than at destruction.
  results_[index].reset();
  ++taken_;
  lock.unlock();
  // taken_ has moved, so a worker waiting for room may claim another file.
  room_.notify_all();
  return read;
}

}  // namespace v860
