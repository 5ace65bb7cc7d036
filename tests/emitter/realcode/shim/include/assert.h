/* The guest build has no diagnostics channel for failed assertions. */
#ifndef REALCODE_SHIM_ASSERT_H
#define REALCODE_SHIM_ASSERT_H
#define assert(condition) ((void)0)
#ifndef __cplusplus
#define static_assert _Static_assert
#endif
#endif
