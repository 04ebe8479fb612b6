/*
 * Turns a bench file's bag into the list of controls it holds, and a list of controls back into a
 * host state. ReadBenchComponents treats a bag without Component_Count as one control named
 * DefaultComponentName(1). Otherwise ReadHostComponents walks items 1 to the count, requires each
 * Component_Item<i>_Bag and gives a missing name its default. Any error is turned into a
 * BenchFileError prefixed with the source. HostStateBag writes the same keys, numbered from 1, so
 * reading its bag back gives the components in order.
 */
#include "shared/bench_components.h"

#include <cstdint>
#include <stdexcept>

#include "shared/bench_file.h"
#include "shared/plain_text.h"
#include "tqivi/error.h"

namespace tqivi::cli {

namespace {

std::string ItemKey(std::size_t position, std::string_view field) {
    return "Component_Item" + std::to_string(position) + "_" + std::string(field);
}

std::vector<BenchComponent> ReadHostComponents(const CPropertyBag& bag, const std::string& source) {
    const auto fail = [&](const std::string& problem) {
        return BenchFileError(source + ": " + problem);
    };
    // A count of 0 gives an empty list. A negative count, or one above kMaxBenchComponents, is
    // refused before any item is read.
    const std::int32_t count = bag.ReadInt32(kComponentCountKey, 0);
    if (count < 0 || count > kMaxBenchComponents)
        throw fail(std::string(kComponentCountKey) + " must be 0 to " +
                   std::to_string(kMaxBenchComponents));
    std::vector<BenchComponent> components;
    for (std::int32_t i = 1; i <= count; ++i) {
        const auto position = static_cast<std::size_t>(i);
        BenchComponent component;
        component.bagKey = ItemKey(position, "Bag");
        if (!bag.Contains(component.bagKey)) throw fail(component.bagKey + " is missing");
        // Items count from 1, so a second component with no Name key is called TQIviDCPower2.
        component.name = bag.ReadString(ItemKey(position, "Name"), DefaultComponentName(position));
        // A TQIviError thrown while taking the nested bytes is rethrown by ReadBenchComponents as
        // a BenchFileError naming the source.
        component.bag.SetContents(bag.ReadBytes(component.bagKey));
        components.push_back(std::move(component));
    }
    return components;
}

}  // namespace

std::string DefaultComponentName(std::size_t position) {
    return "TQIviDCPower" + std::to_string(position);
}

bool IsHostState(const CPropertyBag& bag) { return bag.Contains(kComponentCountKey); }

std::vector<BenchComponent> ReadBenchComponents(const CPropertyBag& bag,
                                                const std::string& source) {
    // A bag of one control is its own component: the whole bag goes in and bagKey stays empty,
    // which BenchDocument takes as keys at the top of the file.
    if (!IsHostState(bag)) return {BenchComponent{DefaultComponentName(1), bag, {}}};
    try {
        bag.ReadBool(kRunModeKey, true);  // the host's own; read, so that it is no unknown key
        return ReadHostComponents(bag, source);
    } catch (const BenchFileError&) {
        throw;
    } catch (const TQIviError& error) {
        throw BenchFileError(source + ": " + error.Description());
    } catch (const std::exception& error) {
        throw BenchFileError(source + ": " + error.what());
    }
}

CPropertyBag HostStateBag(bool runMode, const std::vector<BenchComponent>& components) {
    CPropertyBag bag;
    bag.WriteProperty(kRunModeKey, runMode);
    // Component_Count is the key IsHostState looks for, so this bag reads back as a host state
    // even with no components.
    bag.WriteProperty(kComponentCountKey, static_cast<std::int32_t>(components.size()));
    for (std::size_t i = 0; i < components.size(); ++i) {
        bag.WriteProperty(ItemKey(i + 1, "Name"), components[i].name);
        bag.WriteProperty(ItemKey(i + 1, "Bag"), components[i].bag.Contents());
    }
    return bag;
}

std::string ComponentNamesText(const std::vector<BenchComponent>& components) {
    std::string names;
    for (const BenchComponent& component : components)
        names += (names.empty() ? "" : ", ") + Quoted(OneLine(component.name));
    return " (components: " + (names.empty() ? std::string("none") : names) + ")";
}

}  // namespace tqivi::cli
