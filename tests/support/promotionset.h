#pragma once

// A store's promotion list of realistic size for whole-sale runs: the demo
// store's programs (which do apply to demo items) topped up with programs
// that a checkout-sized sale of a few demo items never meets: order
// discounts above a high minimum, demo items bought by the hundred, windows
// that ended last year, and other stores' products.

#include <QList>

namespace Tillora::DevMiddleware {
class Server;
}

namespace Tillora::Test {

// Tops the middleware's "loyalty_programs" up to `total` programs; returns the ids added.
QList<int> addPromotionSet(DevMiddleware::Server &server, int total = 200);

} // namespace Tillora::Test
