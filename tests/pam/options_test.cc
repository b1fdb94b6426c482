#include "pam_fixture.h"
