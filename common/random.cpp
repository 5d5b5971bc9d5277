#include "random.hpp"

namespace gfx {

std::uint32_t random_below(std::mt19937& generator, std::uint32_t k) {
    // The high half of value * k is uniform in [0, k) once the low halves below 2^32 mod k,
    // which would come up once more than the others, are redrawn.
    std::uint64_t product = std::uint64_t{static_cast<std::uint32_t>(generator())} * k;
    auto low = static_cast<std::uint32_t>(product);
    if (low < k) {
        const std::uint32_t threshold = (0u - k) % k;
        while (low < threshold) {
            product = std::uint64_t{static_cast<std::uint32_t>(generator())} * k;
            low = static_cast<std::uint32_t>(product);
        }
    }
    return static_cast<std::uint32_t>(product >> 32);
}

}  // namespace gfx
