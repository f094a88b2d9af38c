// The field-named JSON forms of the shared records: every field by name, in field order.
// Reading checks the names, the required fields and each value's JSON type, and fails with a
// lingwell::Error that names the record, the field and what was found.
#pragma once

#include "model/records.hpp"
#include "text/json.hpp"

namespace lingwell {

class RecordError : public Error {
public:
    using Error::Error;
};

json::Value to_json(const StringFinding& finding);
json::Value to_json(const Language& language);
json::Value to_json(const AITranslateResult& result);

// Throw RecordError for a value that is not an object, an unknown member, a missing required
// field or a member of the wrong JSON type.
StringFinding finding_from_json(const json::Value& value);
Language language_from_json(const json::Value& value);
AITranslateResult ai_result_from_json(const json::Value& value);

}  // namespace lingwell
