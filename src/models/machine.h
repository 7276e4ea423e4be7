/*
 * An id-and-name record whose inherited constructor lets fromVariantMap build a Machine.
 */
#pragma once

#include "models/idnamerecord.h"

namespace Tillora::Models {

struct Machine : IdNameRecord<Machine>
{
    using IdNameRecord::IdNameRecord;
    Machine() = default;
};

} // namespace Tillora::Models
