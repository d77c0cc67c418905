/*
 * Hands the name to Poco::Task, whose reference count governs deletion.
 */
#include "library/tasks/ContentTask.h"

namespace YEX {

ContentTask::ContentTask(const std::string& name) : Poco::Task(name) {}

ContentTask::~ContentTask() = default;

} // namespace YEX
