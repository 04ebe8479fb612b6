/*
 * Builds object paths so that each segment ends in a full stop: JoinPath("Bench", ".Out") gives
 * "Bench.Out." and JoinPath("Bench.", "") gives "Bench.".
 */
#include "errors/object_path.h"

namespace tqivi {

std::string JoinPath(std::string_view a, std::string_view b) {
    std::string path(a);
    if (path.empty() || path.back() != '.') path += '.';
    if (!b.empty()) {
        if (b.front() == '.') b.remove_prefix(1);
        path.append(b);
        if (path.back() != '.') path += '.';
    }
    return path;
}

}  // namespace tqivi
