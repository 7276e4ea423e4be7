#pragma once

#include <cmath>

namespace Tillora::Services::Cashier {

// The one bound on a sale line's quantity, wherever the quantity comes from
// (typed before a code, edited on a line, read back from the pending file):
// what one path takes, none of the others refuses. It bounds the quantity
// the line is left with, so a scan merged into a line is checked with what
// the line already holds (CartService::checkAddition).
struct LineQuantity
{
    static constexpr double MaxUnits = 100000.0;
    static constexpr double MinUnits = 0.001;      // the smallest amount a line sells
    static constexpr double MaxLineTotal = 1e12;   // Rupiah; a line total must stay below it
    static constexpr double MinLineTotal = 0.5;    // Rupiah; a priced line below it would show and sell for Rp 0

    enum Problem { Fine, NotANumber, NotPositive, TooManyUnits, TotalTooLarge, TooFewUnits, TotalRoundsToZero };

    // unitPrice 0 checks the quantity alone (before the item's price is known).
    static Problem check(double qty, double unitPrice = 0.0)
    {
        if (!std::isfinite(qty))
            return NotANumber;
        if (qty <= 0.0)
            return NotPositive;
        if (qty > MaxUnits)
            return TooManyUnits;
        if (qty < MinUnits)
            return TooFewUnits;
        if (!std::isfinite(unitPrice) || std::abs(qty * unitPrice) >= MaxLineTotal)
            return TotalTooLarge;
        if (unitPrice > 0.0 && qty * unitPrice < MinLineTotal)
            return TotalRoundsToZero;
        return Fine;
    }
};

} // namespace Tillora::Services::Cashier
