// Early return of a failed result code, for the long decoding sequences of the history readers.
#pragma once

#include "format/quvo_codes.h"

// Hands any code other than kQuvoOk straight back to the caller.
#define QUVO_TRY(expr)                                   \
    do {                                                 \
        if (int quvo_rc_ = (expr); quvo_rc_ != kQuvoOk)  \
            return quvo_rc_;                             \
    } while (0)
