// Start-up failures on Linux: reported through main's return value alone.
#include "startupfailure.h"

void ReportStartupFailure(int failedStep)
{
    (void)failedStep;
}
