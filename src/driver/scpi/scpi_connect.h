// Opening the connection a resource names, whatever its kind.
#pragma once

#include "driver/scpi/scpi_io.h"
#include "driver/scpi/scpi_resource.h"
#include "driver/scpi/scpi_setup.h"

namespace tqivi::scpi {

/// Opens the connection to resource, within options.timeout.
ScpiOpening OpenScpiConnection(const ScpiResource& resource, const ScpiOptions& options);

}  // namespace tqivi::scpi
