/*
 * Keeps one line of text with the driver's own explanation of an unknown-output error. The
 * IviError handler fills it once, reading the elaboration attribute while the session that raised
 * the error is still open.
 */
#include "tqdcpower/unknown_output.h"

#include <cstring>
#include <string_view>

#include "shared/plain_text.h"
#include "tqivi/driver_access.h"
#include "tqivi/error_codes.h"
#include "tqivi/ivi_types.h"

namespace tqivi::cli {

namespace {
constexpr ViInt32 kElaborationSize = 512;
}

UnknownOutputNote::UnknownOutputNote(TQIviDCPower& control)
    : connection_(control.IviError.Connect([this, &control](std::int32_t code, const std::string&,
                                                            const std::string&) {
          const DriverAccess access(control);
          // Only the unknown-output code is handled, and only the first one; any other code, an
          // already filled text or a closed session leaves the note as it is.
          if (code != -kErrInvalidChannelName || !text_.empty() || !access.SessionOpen()) return;
          ViChar elaboration[kElaborationSize] = {};
          if (access.Driver().GetAttributeViString(access.Session(), "",
                                                   IVIDCPWR_ATTR_ERROR_ELABORATION,
                                                   kElaborationSize, elaboration) != VI_SUCCESS ||
              elaboration[0] == '\0')
              return;
          // strnlen caps the length at the buffer, so a reply with no terminator still ends inside
          // it.
          text_ = "the driver says: " +
                  OneLine(std::string_view(elaboration, strnlen(elaboration, sizeof elaboration)));
      })) {}

}  // namespace tqivi::cli
