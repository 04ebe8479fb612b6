#include "tqivi/configurations.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>

#include "configurations/prop_bag_file.h"
#include "driver/error_reporter.h"
#include "errors/error_codes.h"
#include "errors/error_handler.h"
#include "tqivi/property_bag.h"

namespace tqivi {

namespace {

/// The most entries a configuration file's snapshot may hold: a control of 1024 outputs writes
/// about 15 000, and a file of tiny entries would otherwise take some thirty times its size in
/// memory while it is read.
constexpr std::size_t kMaxFileEntries = 65536;

/// Sets a flag for the lifetime of the scope; cleared again however the scope is left.
class FlagScope {
public:
    explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;
    ~FlagScope() { flag_ = false; }

private:
    bool& flag_;
};

}  // namespace

TQIviConfiguration::TQIviConfiguration() : bag_(std::make_unique<CPropertyBag>()) {}

TQIviConfiguration::~TQIviConfiguration() = default;

void TQIviConfiguration::SetOwner(std::shared_ptr<CIviErrorReport> reporter,
                                  std::weak_ptr<TQIviConfigurations> collection,
                                  std::string fileIdentifier) {
    reporter_ = std::move(reporter);
    collection_ = std::move(collection);
    fileIdentifier_ = std::move(fileIdentifier);
}

void TQIviConfiguration::SetBag(CPropertyBag bag) { *bag_ = std::move(bag); }

template <class Source>
void TQIviConfiguration::ReadFrom(const Source& bag, std::string_view prefix) {
    const std::string p(prefix);
    // Anything but a byte array (an absent key reads as the text default) is no snapshot.
    const PropertyValue snapshot = bag.ReadProperty(p + "Bag", std::string());
    const auto* bytes = std::get_if<PropertyBytes>(&snapshot);
    if (bytes == nullptr)
        throw CIviErrorReport::TableError(-kErrInvalidConfigFile,
                                          ErrorSource(objectPath_, p + "Bag"));
    // Leaves the snapshot as it was when the bytes do not decode.
    bag_->SetContents(*bytes, importing_ ? kMaxFileEntries : SIZE_MAX);
    if (importing_) return;
    const PropertyValue name = bag.ReadProperty(p + "Name", std::string());
    const auto* text = std::get_if<std::string>(&name);
    if (text == nullptr) throw std::invalid_argument("property \"" + p + "Name\" is not text");
    name_ = *text;
}

template <class Target>
void TQIviConfiguration::WriteTo(Target& bag, std::string_view prefix) const {
    const std::string p(prefix);
    bag.WriteProperty(p + "Bag", bag_->Contents());
    if (!exporting_) bag.WriteProperty(p + "Name", name_);
}

std::shared_ptr<TQIviConfigurations> TQIviConfiguration::Collection(
    std::string_view operation) const {
    auto collection = collection_.lock();
    if (!collection)
        throw CIviErrorReport::TableError(-kErrForeignObject, ErrorSource(objectPath_, operation));
    return collection;
}

void TQIviConfiguration::Load() {
    ErrorFrame("Load", ModeFor(!reporter_ || reporter_->ExceptionOnError()), reporter_.get(),
               [&] { Collection("Load")->LoadItem(*this); });
}

void TQIviConfiguration::Store() {
    ErrorFrame("Store", ModeFor(!reporter_ || reporter_->ExceptionOnError()), reporter_.get(),
               [&] { Collection("Store")->StoreItem(*this); });
}

void TQIviConfiguration::Import(const std::filesystem::path& filePath) {
    ErrorFrame("Import", ErrorMode::Raise, reporter_.get(), [&] {
        const FlagScope importing(importing_);
        CPropBagFile file;
        file.LoadPropBagFile(filePath, fileIdentifier_);
        const PropertyBytes before = bag_->Contents();
        ReadFrom(file, "");
        // A snapshot the control would refuse to load (1025 outputs) is not taken either.
        try {
            if (const auto collection = collection_.lock()) collection->CheckSnapshot(*bag_);
        } catch (...) {
            bag_->SetContents(before);
            throw;
        }
    });
}

void TQIviConfiguration::Export(const std::filesystem::path& filePath) {
    ErrorFrame("Export", ErrorMode::Raise, reporter_.get(), [&] {
        const FlagScope exporting(exporting_);
        // Nothing is written that Import would refuse.
        if (bag_->Count() > kMaxFileEntries)
            throw TQIviError(kFaultBadRecordLength, "Contents",
                             "cannot write: the configuration holds " +
                                 std::to_string(bag_->Count()) + " entries, more than the " +
                                 std::to_string(kMaxFileEntries) +
                                 " a configuration file may hold");
        CPropBagFile file;
        file.InitPropBagFile(filePath, fileIdentifier_);
        WriteTo(file, "");
        // Saved here rather than by the file object's destructor, which has to swallow a
        // failed write: Export must report it.
        file.SavePropBagFile();
    });
}

void TQIviConfiguration::CopyTo(TQIviConfiguration& target) const {
    target.SetName(name_);
    target.bag_->SetContents(bag_->Contents());
}

void TQIviConfiguration::ReadProperties(const CPropertyBag& bag, std::string_view prefix) {
    ReadFrom(bag, prefix);
}

void TQIviConfiguration::WriteProperties(CPropertyBag& bag, std::string_view prefix) const {
    WriteTo(bag, prefix);
}

}  // namespace tqivi
