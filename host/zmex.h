/*
 * zhost: the standalone MEX host.  These are the C entry points of the MEX
 * interface that our gateways and tests use, implemented in host.cpp.
 */
#ifndef ZUMKA_ZMEX_H
#define ZUMKA_ZMEX_H

#include <stdbool.h>
#include <stddef.h>

#include "platform_compat.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct zhost_array mxArray;
typedef size_t mwSize;
typedef size_t mwIndex;
typedef char mxChar;
typedef bool mxLogical;

typedef enum {
  mxUNKNOWN_CLASS = 0,
  mxCELL_CLASS,
  mxSTRUCT_CLASS,
  mxLOGICAL_CLASS,
  mxCHAR_CLASS,
  mxVOID_CLASS,
  mxDOUBLE_CLASS,
  mxSINGLE_CLASS,
  mxINT8_CLASS,
  mxUINT8_CLASS,
  mxINT16_CLASS,
  mxUINT16_CLASS,
  mxINT32_CLASS,
  mxUINT32_CLASS,
  mxINT64_CLASS,
  mxUINT64_CLASS,
  mxFUNCTION_CLASS
} mxClassID;

typedef enum { mxREAL = 0, mxCOMPLEX = 1 } mxComplexity;

/* The plug-in entry point (defined by each gateway). */
void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]);

/* Console, warnings, errors. */
ZUMKA_PRINTF(1, 2) int mexPrintf(const char *fmt, ...);
ZUMKA_NORETURN void mexErrMsgTxt(const char *msg);
/* An error with an identifier; `fmt` and what follows as for printf. */
ZUMKA_NORETURN ZUMKA_PRINTF(2, 3) void mexErrMsgIdAndTxt(const char *id, const char *fmt, ...);
void mexWarnMsgTxt(const char *msg);
/* A warning with an identifier; `fmt` and what follows as for printf. */
ZUMKA_PRINTF(2, 3) void mexWarnMsgIdAndTxt(const char *id, const char *fmt, ...);

/* Host memory: blocks not freed by the gateway are released when the call
   ends, also when it ends in an error. */
void *mxCalloc(size_t n, size_t size);
void *mxMalloc(size_t n);
void mxFree(void *ptr);

/* Array queries. */
mxClassID mxGetClassID(const mxArray *a);
bool mxIsDouble(const mxArray *a);
bool mxIsChar(const mxArray *a);
bool mxIsStruct(const mxArray *a);
bool mxIsCell(const mxArray *a);
bool mxIsLogical(const mxArray *a);
bool mxIsNumeric(const mxArray *a);
bool mxIsComplex(const mxArray *a);
bool mxIsSparse(const mxArray *a);
bool mxIsEmpty(const mxArray *a);
size_t mxGetM(const mxArray *a);
size_t mxGetN(const mxArray *a);
size_t mxGetNumberOfElements(const mxArray *a);
mwSize mxGetNumberOfDimensions(const mxArray *a);
const mwSize *mxGetDimensions(const mxArray *a);
double *mxGetPr(const mxArray *a);
double *mxGetPi(const mxArray *a);
void *mxGetData(const mxArray *a);
double mxGetScalar(const mxArray *a);
int mxGetString(const mxArray *a, char *buf, mwSize buflen);
char *mxArrayToString(const mxArray *a);
int mxGetNumberOfFields(const mxArray *a);
const char *mxGetFieldNameByNumber(const mxArray *a, int n);
mxArray *mxGetFieldByNumber(const mxArray *a, mwIndex index, int field);
mxArray *mxGetCell(const mxArray *a, mwIndex index);

/* Array creation and ownership. */
mxArray *mxCreateDoubleMatrix(mwSize m, mwSize n, mxComplexity c);
mxArray *mxCreateDoubleScalar(double v);
mxArray *mxCreateNumericMatrix(mwSize m, mwSize n, mxClassID cls, mxComplexity c);
mxArray *mxCreateNumericArray(mwSize ndim, const mwSize *dims, mxClassID cls, mxComplexity c);
mxArray *mxCreateLogicalMatrix(mwSize m, mwSize n);
mxArray *mxCreateString(const char *s);
mxArray *mxCreateCharMatrixFromStrings(mwSize m, const char **str);
mxArray *mxCreateStructArray(mwSize ndim, const mwSize *dims, int nfields, const char **fieldnames);
mxArray *mxCreateStructMatrix(mwSize m, mwSize n, int nfields, const char **fieldnames);
mxArray *mxCreateCellMatrix(mwSize m, mwSize n);
void mxSetFieldByNumber(mxArray *a, mwIndex index, int field, mxArray *value);
void mxSetCell(mxArray *a, mwIndex index, mxArray *value);
mxArray *mxDuplicateArray(const mxArray *a);
void mxDestroyArray(mxArray *a);

#ifdef __cplusplus
}
#endif

#endif
