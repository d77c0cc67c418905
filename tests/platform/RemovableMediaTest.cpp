// The removable-media layer: which mounts of /proc/self/mountinfo are
// optical media.
#include "platform/RemovableMedia.h"

#include <gtest/gtest.h>

TEST(RemovableMedia, OpticalMountsFromMountInfo) {
    // The file system type follows the lone dash: iso9660 and udf count as optical, ext4 and vfat
    // don't. \040 is an octal escape for a space, so MY\040DISC becomes "MY DISC". The malformed
    // line is passed over.
    const std::string info =
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "40 22 11:0 / /media/user/MY\\040DISC ro,nosuid shared:20 - iso9660 /dev/sr0 ro\n"
        "41 22 11:1 / /run/media/user/BD ro - udf /dev/sr1 ro\n"
        "42 22 0:5 / /mnt/usb rw - vfat /dev/sdb1 rw\n"
        "garbage line\n";
    EXPECT_EQ(QeraPlatform::opticalMountsFromMountInfo(info),
              (std::vector<std::string>{"/media/user/MY DISC", "/run/media/user/BD"}));
}
