#pragma once

struct mg_context;

// One row of the option table. The setter checks and applies a new value
// (null clears it) and returns 1 or 0; rows without a setter only store.
struct OptionRow {
    const char *name;
    int index;
    const char *description;
    const char *defaultValue;
    int (*setter)(mg_context *ctx, const char *value);
};

// The table, in the order in which names are searched; ends with a row whose
// name is null.
const OptionRow *option_table();

// The row of an exact, case-sensitive name; null when there is none.
const OptionRow *find_option(const char *name);

// The realm of the password check unless "auth_realm" is set.
constexpr const char *kDefaultAuthRealm = "kivrun.local";
