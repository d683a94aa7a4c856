/*
 * Returns the fixed product names and build number as constants.
 */
#include "base/core/product.h"

const char16_t* GetProductShortCode() { return u"Vl"; }
const char16_t* GetProductName() { return u"Velmora"; }
uint32_t GetBuildId() { return ProductBuildId; }
