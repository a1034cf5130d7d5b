/*
 * Maps each field type to a fixed English name; with no default case, compilers can warn about an
 * unlisted enumerator, and out-of-range values read as "Unknown".
 */
#include "FieldTypes.h"

const char* FieldTypeName(TFieldType t) {
  switch (t) {
    case TFieldType::ftUnknown: return "Unknown";
    case TFieldType::ftString: return "String";
    case TFieldType::ftSmallint: return "SmallInt";
    case TFieldType::ftInteger: return "Integer";
    case TFieldType::ftLargeint: return "LargeInt";
    case TFieldType::ftFloat: return "Float";
    case TFieldType::ftDateTime: return "DateTime";
    case TFieldType::ftBoolean: return "Boolean";
    case TFieldType::ftBlob: return "Blob";
  }
  return "Unknown";
}
