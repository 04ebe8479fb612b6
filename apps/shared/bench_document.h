// BenchDocument: one control as a bench file holds it, read with ReadProperties, changed through
// the component's public members and written back with WriteProperties.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/bench_components.h"
#include "shared/bench_file.h"
#include "tqivi/dc_power.h"
#include "tqivi/error.h"

namespace tqivi::cli {

/// A component error with a line of the host's own saying what it means for the bench.
class ExplainedError : public TQIviError {
public:
    ExplainedError(const TQIviError& error, std::string explanation)
        : TQIviError(error), explanation_(std::move(explanation)) {}
    const std::string& Explanation() const { return explanation_; }

private:
    std::string explanation_;
};

class BenchDocument {
public:
    enum class Start {
        /// A fresh control's defaults (InitProperties); the file need not exist.
        Defaults,
        /// The control the file holds (ReadProperties).
        File,
    };

    /// Throws BenchFileError for a file that cannot be read, naming the place of a value the
    /// control cannot take. Takes the file's advisory lock (FileLock), when the file exists,
    /// before reading it and keeps it while the document lives, so that commands changing the
    /// file run one after the other; a non-zero *interrupted ends the wait and the read. The
    /// control is the file's component named component (BenchFileError listing them when there
    /// is none), else its first (a fresh control's defaults when a host's state holds none).
    BenchDocument(std::filesystem::path path, Start start,
                  const ReadInterrupt* interrupted = nullptr,
                  const std::optional<std::string>& component = std::nullopt);
    BenchDocument(const BenchDocument&) = delete;
    BenchDocument& operator=(const BenchDocument&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    TQIviDCPower& Control() { return control_; }
    /// The control's bag as the file holds it (empty for Start::Defaults).
    const CPropertyBag& FileState() const;
    /// The file is a host's state (the desktop host saved it): it can be read and run, not
    /// changed here.
    bool IsHostState() const;
    /// The controls the file holds: one for a file of one control, a host's components.
    const std::vector<BenchComponent>& Components() const { return components_; }
    /// Reads the component at position (from 0) into the control.
    void Select(std::size_t position);
    /// The name of the component read; DefaultComponentName(1) when there is none.
    std::string ComponentName() const;

    /// "FILE:LINE:COLUMN: unknown key "KEY"...", one for each key of the file the control did not
    /// read (a misspelt or a foreign key).
    std::vector<std::string> UnknownKeyWarnings() const;

    /// Throws BenchFileError saying so for a host's state, which only its host changes.
    void CheckChangeable() const;
    /// Writes the control (WriteProperties) over the file, atomically, with the comment lines
    /// above its keys and the keys the control does not know as the file had them (after
    /// CheckChangeable).
    void Save();

    /// Runs body, which uses the control's public members, and throws what they announced as
    /// IviError: with ExceptionOnError off (a setting the file may hold) a failing member only
    /// announces.
    void Checked(const std::function<void()>& body);

    /// The first output named so (without regard to case, as the collection compares); the
    /// collection's error, explained, when there is none.
    std::shared_ptr<TQIviDCPowerChannel> Channel(std::string_view name);
    /// The first configuration named exactly so; error 31623, explained, when there is none.
    std::shared_ptr<TQIviConfiguration> Configuration(std::string_view name);
    /// Loads configuration (Load); a snapshot value the control cannot take is reported at its
    /// place in the file.
    void Load(TQIviConfiguration& configuration);
    /// A control of its own holding configuration's snapshot, to show it.
    std::unique_ptr<TQIviDCPower> Snapshot(const TQIviConfiguration& configuration);

private:
    /// Throws BenchFileError at the second of two outputs whose names differ only in case.
    void RefuseNamesDifferingInCase();
    /// Where the chosen component's key stands in the file (nowhere known: an empty place).
    FilePlace PlaceOf(const std::string& key) const;
    /// Runs read; a value of the wrong kind read under bagPath becomes a BenchFileError at the
    /// value's place.
    template <class Read>
    void Reading(const KeyPath& bagPath, Read&& read);
    /// The position of configuration, which is its number in the file while the collection is
    /// as read.
    std::int32_t FilePosition(const TQIviConfiguration& configuration);

    std::filesystem::path path_;
    FileLock lock_;
    BenchFileContents file_;
    std::vector<BenchComponent> components_;
    std::size_t selected_ = 0;
    /// Where the control's keys are in the file: {} or {"Component_Item<i>_Bag"}.
    KeyPath base_;
    /// Keys of the file neither the host's state nor the control read, in the file's order.
    std::vector<KeyPath> unknown_;
    TQIviDCPower control_;
    std::optional<TQIviError> announced_;
    // Declared last: disconnected before the control goes.
    ScopedConnection errors_;
};

}  // namespace tqivi::cli
