#include "platform/host.h"
#include "text/words.h"
#include "platform/posix/host_posix.h"
  #  include "form/view.h"
