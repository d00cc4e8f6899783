/* Two calls of the orvek_core stand-in beyond the platform's own functions, for hosts that
 * show the platform's messages themselves instead of reading its standard error. */
#ifndef ORVEK_CORE_MESSAGES_H
#define ORVEK_CORE_MESSAGES_H

#ifdef __cplusplus
extern "C" {
#endif

/* The message of the calling thread's last failed call ("" when it gave none); valid until
 * the thread's next call. */
const char* OrvekCoreLastMessage(void);
/* Non-zero: report failures only through OrvekCoreLastMessage, never on standard error. */
void OrvekCoreSetQuiet(int quiet);

#ifdef __cplusplus
}
#endif

#endif
