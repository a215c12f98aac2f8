// OptionalValue<String>: a String that may be unset, plus the single-instance state record of the
// service code that it owns until the next set. The platform layer defines how a record is destroyed.
#pragma once

#include "framework/core/String.h"

namespace Corvane
{

struct ProgInstanceState;
// Destroys a single-instance state record (window, handles, view) and frees it; platform-defined.
void destroyProgInstanceState(ProgInstanceState* state);

template <class T> class OptionalValue;

template <> class OptionalValue<String>
{
public:
    OptionalValue() = default;
    OptionalValue(const OptionalValue&) = delete;
    OptionalValue& operator=(const OptionalValue&) = delete;

    // Takes the new text first (it may be this holder's own), then drops the old text and record.
    void set(const String& text)
    {
        String taken(text);
        if (isSet)
        {
            value.release();
            if (state)
            {
                ProgInstanceState* old = state;
                state = nullptr;
                destroyProgInstanceState(old);
            }
        }
        value = static_cast<String&&>(taken);
        state = nullptr;
        isSet = true;
    }
    [[nodiscard]] bool hasValue() const { return isSet; }
    [[nodiscard]] const String& get() const { return value; }
    [[nodiscard]] ProgInstanceState* getState() const { return state; }
    void setState(ProgInstanceState* record) { state = record; }

private:
    String value;
    ProgInstanceState* state = nullptr;
    bool isSet = false;
};

} // namespace Corvane
