/*
 * Holds one DCPowerPlugin, created as a child so the collection owns it.
 */
#include "designer/plugin_collection.h"

#include "designer/dc_power_plugin.h"

namespace tqivi::designer {

PluginCollection::PluginCollection(QObject* parent)
    : QObject(parent), widgets_{new DCPowerPlugin(this)} {}

}  // namespace tqivi::designer
