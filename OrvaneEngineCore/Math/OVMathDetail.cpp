/*
 * Formats one vector component as text through the platform's number formatter. A
 * std::invalid_argument raised there is rethrown as the core's FormatException with the same
 * message; other exceptions pass through unchanged.
 */
#include "OrvaneEngineCore/Math/OVMathDetail.h"

#include <stdexcept>

#include "OrvaneEngineCore/Base/Exceptions.h"
#include "Platform/Math/NumberFormat.h"

namespace OrvaneEngineCore::MathDetail {

std::string Component(double v, std::string_view format) {
    try {
        return Platform::FormatNumber(v, format);
    } catch (const std::invalid_argument& e) {
        throw FormatException(e.what());
    }
}

std::string Component(float v, std::string_view format) {
    try {
        return Platform::FormatNumber(v, format);
    } catch (const std::invalid_argument& e) {
        throw FormatException(e.what());
    }
}

}  // namespace OrvaneEngineCore::MathDetail
