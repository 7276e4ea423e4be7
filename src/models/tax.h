/*
 * Gives taxes a distinct type built on the shared IdNameRecord base.
 */
#pragma once

#include "models/idnamerecord.h"

namespace Tillora::Models {

struct Tax : IdNameRecord<Tax>
{
    using IdNameRecord::IdNameRecord;
    Tax() = default;
};

} // namespace Tillora::Models
