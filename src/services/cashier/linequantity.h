#pragma once

#include <cmath>

namespace Tillora::Services::Cashier {

// The one bound on a sale line's quantity, wherever the quantity comes from
// (typed before a code, edited on a line, read back from the pending file):
// what one path takes, none of the others refuses.
struct LineQuantity
{
    static constexpr double MaxUnits = 100000.0;
    static constexpr double MaxLineTotal = 1e12; // Rupiah; a line total must stay below it

    enum Problem { Fine, NotANumber, NotPositive, TooManyUnits, TotalTooLarge };

    // unitPrice 0 checks the quantity alone (before the item's price is known).
    static Problem check(double qty, double unitPrice = 0.0)
    {
        if (!std::isfinite(qty))
            return NotANumber;
        if (qty <= 0.0)
            return NotPositive;
        if (qty > MaxUnits)
            return TooManyUnits;
        if (!std::isfinite(unitPrice) || std::abs(qty * unitPrice) >= MaxLineTotal)
            return TotalTooLarge;
        return Fine;
    }
};

} // namespace Tillora::Services::Cashier
