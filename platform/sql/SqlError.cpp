#include "platform/sql/SqlError.h"

namespace platform::sql {

EDatabaseError::EDatabaseError(const QString &message, int nativeCode, const QString &sqlState)
    : std::runtime_error(message.toStdString()), m_message(message), m_nativeCode(nativeCode),
      m_sqlState(sqlState)
{
}

} // namespace platform::sql
