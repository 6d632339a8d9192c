/*
 * Builds the error kinds from one X-macro list, which both the ErrorKind enum and the text table
 * in ErrorKind.cpp expand, so a kind's numeric value and its texts stay paired. An ErrorArg holds
 * one placeholder value as an English text and, when one is given, a Russian one. An ErrorMessage
 * pairs a kind with its list of ErrorArg values and only renders them when text() is called, by
 * giving the kind's pattern for the chosen language to FormatErrorText. A nested ErrorMessage is
 * rendered into an ErrorArg at once in both languages, so one message can carry another's text.
 */
#pragma once
// The kinds of error the logic raises, each with its English and its Russian
// text. A velt::Error carries its kind and the values that fill the kind's
// placeholders ({1}, {2}, ... in order of the arguments), so that the command
// line prints the English text and the window the Russian one from the same
// error.
//
// To add a kind: add one line to VELT_ERROR_KINDS below (name, English text,
// Russian text, with the same placeholders in both), then throw it with
// `throw TableError(ErrorKind::Name, {arg1, arg2}, path)` (or the Error class
// that fits). An argument is a text or a number (the same in both languages),
// ErrorArg::Both(english, russian) for a word that differs, or another
// ErrorMessage, which is nested in its own language. The table test in
// support/tests/ErrorKindTest.cpp checks every kind, so a kind without a
// Russian text, or whose two texts disagree on their placeholders, fails the
// build's tests. The English text is what callers and tests compare byte by
// byte: change it only on purpose.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace velt {

// X(name, English, Russian). Grouped by the part that raises them.
#define VELT_ERROR_KINDS(X)                                                                                                                                                        \
    /* A text that names its file and the cause (nested), in whatever language is asked. */                                                                                        \
    X(InFile, "{1}: {2}", "{1}: {2}")                                                                                                                                              \
    /* What a file that is not a regular file is. */                                                                                                                               \
    X(FileIsFolder, "a folder", "папка")                                                                                                                                           \
    X(FileIsPipe, "a named pipe", "именованный канал")                                                                                                                             \
    X(FileIsCharDevice, "a character device", "символьное устройство")                                                                                                             \
    X(FileIsBlockDevice, "a block device", "блочное устройство")                                                                                                                   \
    X(FileIsSocket, "a socket", "сокет")                                                                                                                                           \
    X(FileIsUnknown, "an unknown kind of file", "файл неизвестного вида")                                                                                                          \
    X(FileIsDevice, "a device", "устройство")                                                                                                                                      \
    /* Scheduler tables (db/): opening. */                                                                                                                                         \
    X(TableNotAFile, "{1}: not a file", "{1}: это не файл")                                                                                                                        \
    X(TableNotRegularFile, "{1}: not a regular file ({2}); a table can only be read from a file",                                                                                  \
      "{1}: это не обычный файл ({2}); таблицу можно прочитать только из файла")                                                                                                   \
    X(TableMissing, "{1}: the file does not exist", "{1}: файл не существует")                                                                                                     \
    X(TableCannotOpen, "{1}: cannot be opened ({2})", "{1}: не удается открыть ({2})")                                                                                             \
    X(TableCannotRead, "{1}: cannot be read ({2})", "{1}: не удается прочитать ({2})")                                                                                             \
    X(TableNoColumn, "{1}: no column \"{2}\"", "{1}: нет столбца \"{2}\"")                                                                                                         \
    /* Scheduler tables: the header (after the table's name). */                                                                                                                   \
    X(TableIndexFile, "a Paradox index file (file type {1}), not a data table",                                                                                                    \
      "это индексный файл Paradox (тип файла {1}), а не таблица данных")                                                                                                           \
    X(TableUnknownFileType, "not a Paradox table (unknown file type {1})",                                                                                                         \
      "это не таблица Paradox (неизвестный тип файла {1})")                                                                                                                        \
    X(TableUnknownVersion, "not a Paradox table (unknown version byte {1} at offset 0x{2})",                                                                                       \
      "это не таблица Paradox (неизвестный байт версии {1} по смещению 0x{2})")                                                                                                    \
    X(TableBlockSize, "impossible block size ({1} KB)", "невозможный размер блока ({1} КБ)")                                                                                       \
    X(TableRecordSizeZero, "impossible header: record size 0", "невозможный заголовок: размер записи 0")                                                                           \
    X(TableRecordTooLarge, "impossible header: records of {1} bytes do not fit into blocks of {2} bytes",                                                                          \
      "невозможный заголовок: записи по {1} байт не помещаются в блоки по {2} байт")                                                                                               \
    X(TableFieldCount, "impossible header: {1} fields", "невозможный заголовок: полей {1}")                                                                                        \
    X(TableKeyFieldCount, "impossible header: {1} key fields of {2}",                                                                                                              \
      "невозможный заголовок: ключевых полей {1} из {2}")                                                                                                                          \
    X(TableHeaderForFields, "impossible header: header size {1} for {2} fields{3}",                                                                                                \
      "невозможный заголовок: размер заголовка {1} для {2} полей{3}")                                                                                                              \
    X(TableFileSizeNote, " (file size {1})", " (размер файла {1})")                                                                                                                \
    X(TableFieldsVsRecord, "impossible header: the fields take {1} bytes, the record size is {2}",                                                                                 \
      "невозможный заголовок: поля занимают {1} байт, а размер записи {2}")                                                                                                        \
    X(TableNamesCut, "impossible header: it ends inside the field names (field {1})",                                                                                              \
      "невозможный заголовок: он кончается внутри имен полей (поле {1})")                                                                                                          \
    X(TableFieldUnknownType, "field {1} has an unknown type (0x{2})",                                                                                                              \
      "поле {1} имеет неизвестный тип (0x{2})")                                                                                                                                    \
    X(TableFieldBcdDecimals, "field {1} is a BCD with {2} decimals",                                                                                                               \
      "поле {1} типа BCD имеет {2} знаков после запятой")                                                                                                                          \
    X(TableFieldSizeNot, "field {1} ({2}) has size {3} instead of {4}",                                                                                                            \
      "поле {1} ({2}) имеет размер {3} вместо {4}")                                                                                                                                \
    X(TableFieldSizeBelow, "field {1} ({2}) has size {3}, below {4}",                                                                                                              \
      "поле {1} ({2}) имеет размер {3}, меньше {4}")                                                                                                                               \
    X(TableFieldSizeZero, "field {1} has size 0", "поле {1} имеет размер 0")                                                                                                       \
    X(TableEmpty,                                                                                                                                                                  \
      "the file is empty (0 bytes); another program may be writing it, so trying again may help",                                                                                  \
      "файл пуст (0 байт); возможно, его сейчас записывает другая программа, и повторная попытка поможет")                                                                         \
    X(TableTooShort, "too short to be a Paradox table ({1} bytes)",                                                                                                                \
      "файл слишком короткий для таблицы Paradox ({1} байт)")                                                                                                                      \
    X(TableHeaderUnreadable, "the header cannot be read", "не удается прочитать заголовок")                                                                                        \
    X(TableHeaderLargerThanFile, "the header size ({1}) is larger than the file (size {2})",                                                                                       \
      "размер заголовка ({1}) больше размера файла ({2})")                                                                                                                         \
    X(TableTextUndecodable, "cannot decode its text: {1}", "не удается раскодировать ее текст: {1}")                                                                               \
    /* Scheduler tables: reading the blocks. */                                                                                                                                    \
    X(TableStructureChanged, "its structure changed while it was open; open it again",                                                                                             \
      "ее структура изменилась, пока она была открыта; откройте ее заново")                                                                                                        \
    X(TableGotShorter, "the file got shorter while it was read", "файл стал короче, пока его читали")                                                                              \
    X(TableBlockPastEnd, "block {1} points past the end of the file (block {2}, size {3})",                                                                                        \
      "блок {1} указывает за конец файла (блок {2}, размер {3})")                                                                                                                  \
    X(TableHeaderPastEnd, "the header points past the end of the file (block {1}, size {2})",                                                                                      \
      "заголовок указывает за конец файла (блок {1}, размер {2})")                                                                                                                 \
    X(TableChainLoops, "the block chain loops (block {1} links to block {2}, which was already read)",                                                                             \
      "цепочка блоков замкнута в кольцо (блок {1} ссылается на блок {2}, который уже прочитан)")                                                                                   \
    X(TableChainLoopsFirst, "the block chain loops (the header's first block {1}, which was already read)",                                                                        \
      "цепочка блоков замкнута в кольцо (первый блок заголовка {1}, который уже прочитан)")                                                                                        \
    X(TableRecordArea, "block {1} has a record area of {2} bytes, not a multiple of the record size {3}",                                                                          \
      "блок {1} содержит область записей в {2} байт, не кратную размеру записи {3}")                                                                                               \
    X(TableBlockRecords, "block {1} claims {2} records, more than fit ({3})",                                                                                                      \
      "блок {1} заявляет {2} записей, больше, чем помещается ({3})")                                                                                                               \
    X(TableKeptChanging, "{1}: the table kept changing while it was read ({2} attempts); try again{3}",                                                                            \
      "{1}: таблица все время менялась, пока ее читали ({2} попыток); попробуйте еще раз{3}")                                                                                      \
    X(TableLastProblem, " (last problem: {1})", " (последняя ошибка: {1})")                                                                                                        \
    X(TableChanged, "{1}: the table changed while it was being read; try again",                                                                                                   \
      "{1}: таблица изменилась, пока ее читали; попробуйте еще раз")                                                                                                               \
    /* Scheduler tables: values. */                                                                                                                                                \
    X(TableColumnIndex, "{1}: column index {2} is out of range",                                                                                                                   \
      "{1}: номер столбца {2} вне допустимых пределов")                                                                                                                            \
    X(TableColumnNoBlob, "{1}: column {2} ({3}) holds no blob", "{1}: столбец {2} ({3}) не хранит BLOB")                                                                           \
    X(TableColumnBadBcd, "{1}: column {2} holds a damaged BCD value",                                                                                                              \
      "{1}: столбец {2} содержит поврежденное значение BCD")                                                                                                                       \
    X(TableColumnNotNumber, "{1}: column {2}: \"{3}\" is not a number",                                                                                                            \
      "{1}: столбец {2}: \"{3}\" не число")                                                                                                                                        \
    X(TableColumnNoNumber, "{1}: column {2} ({3}) holds no number",                                                                                                                \
      "{1}: столбец {2} ({3}) не хранит число")                                                                                                                                    \
    X(BlobValueOfField, "the value of field {1}", "значение поля {1}")                                                                                                             \
    X(BlobFileMissing, "{1} is kept in the blob file {2}.MB, which is missing",                                                                                                    \
      "{1} хранится в файле {2}.MB, которого нет")                                                                                                                                 \
    X(BlobFileUnreadable, "{1}: {2} cannot be read: {3}", "{1}: {2} не удается прочитать: {3}")                                                                                    \
    X(BlobOutside, "a value of {1} points to offset {2}, outside the file (size {3})",                                                                                             \
      "значение из {1} указывает на смещение {2} за пределами файла (размер {3})")                                                                                                 \
    X(BlobBlockUnreadable, "cannot read the block at offset {1}",                                                                                                                  \
      "не удается прочитать блок по смещению {1}")                                                                                                                                 \
    X(BlobNotSingle, "the block at offset {1} should hold a single value but has type {2}",                                                                                        \
      "блок по смещению {1} должен хранить одно значение, но имеет тип {2}")                                                                                                       \
    X(BlobPastBlocks, "the value at offset {1} ({2} bytes) runs past its {3} blocks",                                                                                              \
      "значение по смещению {1} ({2} байт) выходит за свои {3} блоков")                                                                                                            \
    X(BlobPastEnd,                                                                                                                                                                 \
      "the value at offset {1} claims {2} blocks ({3} bytes), past the end of the file (size {4})",                                                                                \
      "значение по смещению {1} заявляет {2} блоков ({3} байт) за концом файла (размер {4})")                                                                                      \
    X(BlobValueUnreadable, "cannot read the value at offset {1}",                                                                                                                  \
      "не удается прочитать значение по смещению {1}")                                                                                                                             \
    X(BlobNotSmall, "the block at offset {1} should hold small values but has type {2}",                                                                                           \
      "блок по смещению {1} должен хранить малые значения, но имеет тип {2}")                                                                                                      \
    X(BlobNoSlot, "slot {1} of the block at offset {2} does not exist",                                                                                                            \
      "ячейки {1} в блоке по смещению {2} не существует")                                                                                                                          \
    X(BlobSlotTooSmall, "slot {1} of the block at offset {2} does not hold a value of {3} bytes",                                                                                  \
      "ячейка {1} в блоке по смещению {2} не вмещает значение в {3} байт")                                                                                                         \
    /* The report template (excel/): reading it. */                                                                                                                                \
    X(TemplateMissing, "{1}: the template file does not exist", "{1}: файла шаблона нет")                                                                                          \
    X(FileCannotOpen, "{1}: cannot open the file", "{1}: не удается открыть файл")                                                                                                 \
    X(FileCannotRead, "{1}: cannot read the file", "{1}: не удается прочитать файл")                                                                                               \
    X(FileTooLarge, "{1}: the file is larger than {2} bytes; it is refused",                                                                                                       \
      "{1}: файл больше {2} байт; он отклонен")                                                                                                                                    \
    X(LegacyExcelFile, "{1}: a legacy binary Excel file; save it as \"Excel template (.xltx)\"",                                                                                   \
      "{1}: это старый двоичный файл Excel; сохраните его как \"Шаблон Excel (.xltx)\"")                                                                                           \
    X(NotASpreadsheet, "{1}: not a spreadsheet (neither an Excel workbook or template nor a zip package)",                                                                         \
      "{1}: это не таблица (ни книга или шаблон Excel, ни архив zip)")                                                                                                             \
    X(NoMainDocument, "{1}: not a spreadsheet: the package has no main document",                                                                                                  \
      "{1}: это не таблица: в пакете нет основного документа")                                                                                                                     \
    X(NotWorkbookType, "{1}: not a spreadsheet workbook or template (document type \"{2}\")",                                                                                      \
      "{1}: это не книга и не шаблон таблиц (тип документа \"{2}\")")                                                                                                              \
    X(NotAWorkbook, "{1}: {2} is not a workbook", "{1}: {2} не является книгой")                                                                                                   \
    X(SheetNameBad, "{1}: sheet name \"{2}\" is empty or used twice",                                                                                                              \
      "{1}: имя листа \"{2}\" пустое или повторяется")                                                                                                                             \
    X(SheetPartMissing, "{1}: the part of sheet \"{2}\" is missing", "{1}: нет части листа \"{2}\"")                                                                               \
    X(NoReadableSheet, "{1}: the workbook lists no readable sheet",                                                                                                                \
      "{1}: в книге нет ни одного читаемого листа")                                                                                                                                \
    X(NameOfMissingSheet, "{1}: defined name \"{2}\" belongs to a sheet that does not exist",                                                                                      \
      "{1}: имя \"{2}\" относится к несуществующему листу")                                                                                                                        \
    X(NoSheet, "{1}: there is no sheet {2} (the workbook has {3})",                                                                                                                \
      "{1}: нет листа {2} (листов в книге: {3})")                                                                                                                                  \
    X(SheetsOutOfRange, "{1}: Sheets({2}): subscript out of range (the workbook has {3} sheets)",                                                                                  \
      "{1}: Sheets({2}): номер листа вне диапазона (листов в книге: {3})")                                                                                                         \
    X(NoNamedRange,                                                                                                                                                                \
      "Method 'Range' of object '_Worksheet' failed: sheet \"{1}\" has no range named \"{2}\"",                                                                                    \
      "Не удалось обратиться к диапазону: на листе \"{1}\" нет диапазона с именем \"{2}\"")                                                                                        \
    X(ZipUnreadable, "cannot read the archive ({1})", "не удается прочитать архив ({1})")                                                                                          \
    X(ZipDamaged, "damaged zip archive ({1})", "архив zip поврежден ({1})")                                                                                                        \
    X(ZipTooManyEntries, "the archive has {1} entries (at most {2} are accepted)",                                                                                                 \
      "в архиве {1} записей (допускается не более {2})")                                                                                                                           \
    X(ZipEntryNoName, "damaged zip archive (entry {1} has no name)",                                                                                                               \
      "архив zip поврежден (у записи {1} нет имени)")                                                                                                                              \
    X(ZipEntryTwice, "damaged zip archive (entry {1} appears twice)",                                                                                                              \
      "архив zip поврежден (запись {1} встречается дважды)")                                                                                                                       \
    X(ZipEntryDamaged, "damaged zip archive (entry {1}: {2})", "архив zip поврежден (запись {1}: {2})")                                                                            \
    X(ZipEntryTooLarge, "entry {1} expands beyond {2} bytes; the file is refused",                                                                                                 \
      "запись {1} после распаковки больше {2} байт; файл отклонен")                                                                                                                \
    X(ZipTooLarge, "the archive expands beyond {1} bytes; the file is refused",                                                                                                    \
      "архив после распаковки больше {1} байт; файл отклонен")                                                                                                                     \
    X(ZipChecksum, "damaged zip archive (entry {1} fails its checksum)",                                                                                                           \
      "архив zip поврежден (контрольная сумма записи {1} не сходится)")                                                                                                            \
    X(PackageNoContentTypes, "not a spreadsheet: the archive has no [Content_Types].xml",                                                                                          \
      "это не таблица: в архиве нет [Content_Types].xml")                                                                                                                          \
    X(PackagePartMissing, "part {1} is missing", "нет части {1}")                                                                                                                  \
    X(LegacyNoOffice,                                                                                                                                                              \
      "{1}: this is a legacy binary Excel template, which can be read only with LibreOffice, and "                                                                                 \
      "LibreOffice is not installed. Open the template in a spreadsheet program and save it as \"Excel "                                                                           \
      "template (.xltx)\", then choose the .xltx file.",                                                                                                                           \
      "{1}: это старый двоичный шаблон Excel, который можно прочитать только с помощью LibreOffice, а "                 \
      "LibreOffice не установлен. Откройте шаблон в программе для работы с таблицами, сохраните его как "    \
      "\"Шаблон Excel (.xltx)\" и выберите файл .xltx.")                                                                                                                           \
    X(LegacyTempFolder, "{1}: cannot create a temporary folder for the conversion ({2})",                                                                                          \
      "{1}: не удается создать временную папку для преобразования ({2})")                                                                                                          \
    X(LegacyCopy, "{1}: cannot copy the template for conversion ({2})",                                                                                                            \
      "{1}: не удается скопировать шаблон для преобразования ({2})")                                                                                                               \
    X(LegacyStart, "{1}: cannot start LibreOffice to convert the template ({2})",                                                                                                  \
      "{1}: не удается запустить LibreOffice для преобразования шаблона ({2})")                                                                                                    \
    X(LegacyTimeout, "{1}: LibreOffice did not finish converting the template within a minute",                                                                                    \
      "{1}: LibreOffice не закончил преобразование шаблона за минуту")                                                                                                             \
    X(LegacyFailed,                                                                                                                                                                \
      "{1}: LibreOffice could not convert the template; save it as \"Excel template (.xltx)\" and choose "                                                                         \
      "the .xltx file",                                                                                                                                                            \
      "{1}: LibreOffice не смог преобразовать шаблон; сохраните его как \"Шаблон Excel (.xltx)\" и "                                \
      "выберите файл .xltx")                                                                                                                                                       \
    /* The report period (report/Period). */                                                                                                                                       \
    X(PeriodMonth,                                                                                                                                                                 \
      "The report month is not valid: month {1}, year {2} (the month must be 1 to 12 and the year 1 to "                                                                           \
      "9999).",                                                                                                                                                                    \
      "Неверный месяц отчета: месяц {1}, год {2} (месяц должен быть от 1 до 12, год от 1 до 9999).")                                                                               \
    X(PeriodQuarter,                                                                                                                                                               \
      "The report quarter is not valid: quarter {1}, year {2} (the quarter must be 1 to 4 and the year 1 "                                                                         \
      "to 9999).",                                                                                                                                                                 \
      "Неверный квартал отчета: квартал {1}, год {2} (квартал должен быть от 1 до 4, год от 1 до 9999).")                                                                          \
    X(PeriodYear, "The report year {1} is not valid (the year must be 1 to 9999).",                                                                                                \
      "Неверный год отчета {1} (год должен быть от 1 до 9999).")                                                                                                                   \
    X(PeriodDayOutside, "The report period is not valid: {1} is not a day of the years 1 to 9999.",                                                                                \
      "Неверный период отчета: {1} не является днем 1-9999 годов.")                                                                                                                \
    X(PeriodReversed, "The report period is not valid: its last day {1} lies before its first day {2}.",                                                                           \
      "Неверный период отчета: его последний день {1} раньше первого дня {2}.")                                                                                                    \
    X(PeriodSerials,                                                                                                                                                               \
      "The report period ({1}, day serials {2} to {3}) is not valid: its days must lie in the years 1 to "                                                                         \
      "9999, the last not before the first.",                                                                                                                                      \
      "Неверный период отчета ({1}, дни с {2} по {3}): дни должны лежать в 1-9999 годах, последний не "                  \
      "раньше первого.")                                                                                                                                                           \
    /* The association table (classify/AssociationStore). */                                                                                                                       \
    X(StoreInFile, "Association table {1}: {2}", "Таблица ассоциаций {1}: {2}")                                                                                                    \
    X(StoreCannotOpen, "cannot open it ({1})", "не удается открыть ее ({1})")                                                                                                      \
    X(StoreDamagedDoing, "the file is damaged ({1}: {2})", "файл поврежден ({1}: {2})")                                                                                            \
    X(StoreFailedDoing, "{1} failed ({2})", "{1}: ошибка ({2})")                                                                                                                   \
    X(StoreCheckSilent, "the file is damaged (its check gave no answer); it was left unchanged",                                                                                   \
      "файл поврежден (проверка не дала ответа); он оставлен без изменений")                                                                                                       \
    X(StoreCheckFailed, "the file is damaged ({1}); it was left unchanged",                                                                                                        \
      "файл поврежден ({1}); он оставлен без изменений")                                                                                                                           \
    X(StoreNoTable, "the database has no table {1}", "в базе нет таблицы {1}")                                                                                                     \
    X(StoreNoColumn, "the table {1} lacks the column {2}", "в таблице {1} нет столбца {2}")                                                                                        \
    X(StoreMissing, "the file does not exist", "файл не существует")                                                                                                               \
    X(StoreNotSqlite, "the file is not an SQLite association table; it was left unchanged",                                                                                        \
      "файл не является таблицей ассоциаций SQLite; он оставлен без изменений")                                                                                                    \
    X(StoreFileReadOnly, "the file cannot be written ({1}); nothing was written to it",                                                                                            \
      "в файл нельзя записать ({1}); в него ничего не записано")                                                                                                                   \
    X(StoreFolderReadOnly,                                                                                                                                                         \
      "its folder {1} cannot be written ({2}), which a change needs for its journal; nothing was written "                                                                         \
      "to it",                                                                                                                                                                     \
      "в ее папку {1} нельзя записать ({2}), а изменению нужен журнал в этой папке; в файл ничего не "           \
      "записано")                                                                                                                                                                  \
    X(StoreUnreadable, "the file cannot be opened for reading ({1}); it was left unchanged",                                                                                       \
      "файл не удается открыть для чтения ({1}); он оставлен без изменений")                                                                                                       \
    X(StoreUnreadableLater, "it could not be read when it was looked at",                                                                                                          \
      "его не удалось прочитать при проверке")                                                                                                                                     \
    X(StoreIsFolder, "it is a folder, not a file; it was left unchanged",                                                                                                          \
      "это папка, а не файл; она оставлена без изменений")                                                                                                                         \
    X(StoreUnknownFile,                                                                                                                                                            \
      "the file is neither an SQLite association table nor a Paradox table with the columns FName and "                                                                            \
      "FValue (it may be damaged); it was left unchanged",                                                                                                                         \
      "файл не является ни таблицей ассоциаций SQLite, ни таблицей Paradox со столбцами FName и FValue "                   \
      "(возможно, он поврежден); он оставлен без изменений")                                                                                                                       \
    X(StoreExists, "the file already exists; it was left unchanged",                                                                                                               \
      "файл уже существует; он оставлен без изменений")                                                                                                                            \
    X(StoreOldUnreadable, "reading the old-format table failed: {1}",                                                                                                              \
      "не удалось прочитать таблицу старого формата: {1}")                                                                                                                         \
    X(StoreBackupFailed, "keeping the old-format table as {1} failed ({2})",                                                                                                       \
      "не удалось сохранить таблицу старого формата как {1} ({2})")                                                                                                                \
    X(StoreReplaceFailed, "replacing the old-format table failed ({1})",                                                                                                           \
      "не удалось заменить таблицу старого формата ({1})")                                                                                                                         \
    X(StoreDoingStartWrite, "Starting a write", "Начало записи")                                                                                                                   \
    X(StoreDoingStartRead, "Starting a read", "Начало чтения")                                                                                                                     \
    X(StoreDoingCommit, "Committing the changes", "Сохранение изменений")                                                                                                          \
    X(StoreDoingCreate, "Creating the table", "Создание таблицы")                                                                                                                  \
    X(StoreDoingCheck, "Checking the file", "Проверка файла")                                                                                                                      \
    X(StoreDoingColumns, "Reading the table's columns", "Чтение столбцов таблицы")                                                                                                 \
    X(StoreDoingCopyOld, "Copying the old rows", "Копирование старых строк")                                                                                                       \
    X(StoreDoingRead, "Reading the table", "Чтение таблицы")                                                                                                                       \
    X(StoreDoingSearch, "Searching a performer", "Поиск исполнителя")                                                                                                              \
    X(StoreDoingChange, "Changing a performer's group", "Изменение группы исполнителя")                                                                                            \
    X(StoreDoingRemove, "Removing a performer", "Удаление исполнителя")                                                                                                            \
    X(StoreDoingAdd, "Adding a performer", "Добавление исполнителя")                                                                                                               \
    /* The report run (report/): the play log, and counts past their integers. */                                                                                                  \
    X(PlayLogMissing, "{1}: the play log was not found", "{1}: журнал эфира не найден")                                                                                            \
    X(PlayLogDateColumn, "{1}: column SongDatePlayed is not a date (field type {2})",                                                                                              \
      "{1}: столбец SongDatePlayed не является датой (тип поля {2})")                                                                                                              \
    X(SongColumnOverflow, "{1}: column {2} of song {3} holds {4}, which does not fit a 32-bit integer",                                                                            \
      "{1}: столбец {2} песни {3} содержит {4}, а это не помещается в 32-битное целое")                                                                                            \
    X(RunTimeOverflow,                                                                                                                                                             \
      "{1}: the running time of song {2} ({3} min {4} s) overflows a 32-bit count of seconds",                                                                                     \
      "{1}: длительность песни {2} ({3} мин {4} с) не помещается в 32-битный счет секунд")                                                                                         \
    X(PlayCountOverflow, "{1}: the play count of song {2} overflows a 32-bit integer",                                                                                             \
      "{1}: число выходов в эфир песни {2} не помещается в 32-битное целое")                                                                                                       \
    X(CategoryListLonger, "The category list holds more items ({1}) than categories were read ({2}).",                                                                             \
      "В списке категорий больше пунктов ({1}), чем прочитано категорий ({2}).")                                                                                                   \
    X(SchedulerKeepsWriting,                                                                                                                                                       \
      "{1}: the scheduler is writing the table: it changed while the report read it, and again while it "                                                                          \
      "was read once more; try again in a moment",                                                                                                                                 \
      "{1}: планировщик записывает таблицу: она изменилась, пока отчет ее читал, и снова "                          \
      "при повторном чтении; повторите попытку немного позже")                                                                                                                     \
    /* Saving a file (support/SafeSave). */                                                                                                                                        \
    X(SaveVia, "{1} (where the symbolic link leads, {2})", "{1} (куда ведет символическая ссылка, {2})")                                                                           \
    X(SaveCannotLook, "{1}: cannot look at the file ({2})", "{1}: не удается проверить файл ({2})")                                                                                \
    X(SaveLinkToNothing, "{1}: the symbolic link leads to no file ({2}); nothing was written",                                                                                     \
      "{1}: символическая ссылка не ведет ни к какому файлу ({2}); ничего не записано")                                                                                            \
    X(SaveNotRegular,                                                                                                                                                              \
      "{1}: is {2}, not a regular file; only a regular file is replaced, and it was left untouched",                                                                               \
      "{1}: это {2}, а не обычный файл; заменить можно только обычный файл, и он оставлен без изменений")                                                                          \
    X(SaveExists, "{1}: the file already exists and is not overwritten",                                                                                                           \
      "{1}: файл уже существует и не перезаписывается")                                                                                                                            \
    X(SaveReadOnly, "{1}: the file cannot be written ({2}); it was left untouched",                                                                                                \
      "{1}: в файл нельзя записать ({2}); он оставлен без изменений")                                                                                                              \
    X(SaveCannotCreate, "{1}: cannot create a file in {2} ({3})",                                                                                                                  \
      "{1}: не удается создать файл в папке {2} ({3})")                                                                                                                            \
    X(SavePermissions, "cannot give the file the permissions of the one it replaces ({1})",                                                                                        \
      "не удается дать файлу права того файла, который он заменяет ({1})")                                                                                                         \
    X(SaveCannotWrite, "cannot write ({1})", "не удается записать ({1})")                                                                                                          \
    X(SaveSizeLimit, "{1}: the limit on the size of a file was reached",                                                                                                           \
      "{1}: достигнут предел размера файла")                                                                                                                                       \
    X(SaveLinkSwapped,                                                                                                                                                             \
      "the file was replaced by a symbolic link while it was written; it was left untouched",                                                                                      \
      "файл заменили символической ссылкой, пока он записывался; он оставлен без изменений")                                                                                       \
    X(SaveExistsNow, "the file already exists and is not overwritten",                                                                                                             \
      "файл уже существует и не перезаписывается")                                                                                                                                 \
    X(SaveCannotRename, "cannot save ({1})", "не удается сохранить ({1})")                                                                                                         \
    X(SaveHeld,                                                                                                                                                                    \
      "{1}: the file is open in another program, which does not let it be replaced; close it there and "                                                                           \
      "save again",                                                                                                                                                                \
      "{1}: файл открыт в другой программе, которая не дает его заменить; закройте его там и сохраните " \
      "снова")                                                                                                                                                                     \
    X(SaveHeldNow,                                                                                                                                                                 \
      "the file is open in another program, which does not let it be replaced; close it there and save "                                                                           \
      "again",                                                                                                                                                                     \
      "файл открыт в другой программе, которая не дает его заменить; закройте его там и сохраните снова")                                                                          \
    /* Saving the workbook (excel/). */                                                                                                                                            \
    X(WorkbookNotSaved, "{1}: cannot be saved, nothing was written ({2})",                                                                                                         \
      "{1}: не удается сохранить, ничего не записано ({2})")                                                                                                                       \
    X(OutputCannotCreate, "{1}: cannot create the file ({2})", "{1}: не удается создать файл ({2})")                                                                               \
    X(OutputNamesTaken, "{1}: this name and the next {2} numbered ones are all taken",                                                                                             \
      "{1}: это имя и следующие {2} имен с номерами уже заняты")                                                                                                                   \
    X(PartCannotCompress, "{1}: cannot compress {2}", "{1}: не удается сжать {2}")                                                                                                 \
    X(PartNameRefused, "refusing to write a part named \"{1}\"", "часть с именем \"{1}\" не записывается")                                                                         \
    X(ZipTooManyParts,                                                                                                                                                             \
      "the workbook has {1} parts, more than an archive without the zip format's 64-bit extension holds "                                                                          \
      "({2})",                                                                                                                                                                     \
      "в книге {1} частей, больше, чем вмещает архив zip без 64-битного расширения ({2})")                                                                                         \
    X(ZipPartTooLarge,                                                                                                                                                             \
      "part {1} takes {2} bytes, more than an archive without the zip format's 64-bit extension holds "                                                                            \
      "({3})",                                                                                                                                                                     \
      "часть {1} занимает {2} байт, больше, чем вмещает архив zip без 64-битного расширения ({3})")                                                                                \
    X(ZipPartNameTooLong,                                                                                                                                                          \
      "a part name of {1} bytes is longer than an archive without the zip format's 64-bit extension holds",                                                                        \
      "имя части длиной {1} байт длиннее, чем вмещает архив zip без 64-битного расширения")                                                                                        \
    X(ZipArchiveTooLarge,                                                                                                                                                          \
      "the workbook's archive would take {1} bytes, more than an archive without the zip format's 64-bit "                                                                         \
      "extension holds ({2})",                                                                                                                                                     \
      "архив книги занял бы {1} байт, больше, чем вмещает архив zip без 64-битного расширения ({2})")                                                                              \
    /* The report template's check (excel/): formats past their tables, parts. */                                                                                                  \
    X(StyleFormatAt, "{1}: {2}: {3} {4} ({5})", "{1}: {2}: {3} {4} ({5})")                                                                                                         \
    X(StyleRefNotNumber, "{1} gives \"{2}\" as its {3} number, which is not a number",                                                                                             \
      "{1} указывает \"{2}\" как номер {3}, но это не число")                                                                                                                      \
    X(StyleRefPast, "{1} uses {2} {3}, but there {4}", "{1} ссылается на {2} {3}, а в таблице стилей {4}")                                                                         \
    X(StyleNumFmtUnknown, "{1} uses number format {2}, which is neither built in nor defined in numFmts",                                                                          \
      "{1} использует числовой формат {2}, который не встроен и не определен в numFmts")                                                                                           \
    X(StyleCountNone, "are 0", "их нет")                                                                                                                                           \
    X(StyleCountOne, "is 1 (0 to 0)", "всего 1 (от 0 до 0)")                                                                                                                       \
    X(StyleCountMany, "are {1} (0 to {2})", "всего {1} (от 0 до {2})")                                                                                                             \
    X(SheetFormatPast, "{1}: {2}: {3} uses cell format {4}, but the styles hold {5} (0 to {6})",                                                                                   \
      "{1}: {2}: {3} использует формат ячеек {4}, а в стилях их всего {5} (от 0 до {6})")                                                                                          \
    X(SheetColumn, "column {1}", "столбец {1}")                                                                                                                                    \
    X(SheetColumns, "column {1} to {2}", "столбцы с {1} по {2}")                                                                                                                   \
    X(SheetRow, "row {1}", "строка {1}")                                                                                                                                           \
    X(SheetCell, "cell {1}", "ячейка {1}")                                                                                                                                         \
    X(RelTargetControl, "{1}: the target of relationship \"{2}\" names a part holding a control character",                                                                        \
      "{1}: цель связи \"{2}\" указывает на часть с управляющим символом в имени")                                                                                                 \
    X(SheetsShareAPart, "{1}: sheets \"{2}\" and \"{3}\" both name the part {4}",                                                                                                  \
      "{1}: листы \"{2}\" и \"{3}\" ссылаются на одну и ту же часть {4}")                                                                                                          \
    /* The settings file and the program's folders (app/core). */                                                                                                                  \
    /* {2}: the cause, in the window's text only (in English it is empty). */                                                                                                      \
    X(SettingsCannotWrite, "Unable to write to {1}{2}", "Не удалось записать в файл {1}{2}")                                                                                       \
    X(SettingsFolderCannotMake, "Unable to make the settings folder {1} ({2})",                                                                                                    \
      "Не удалось создать папку настроек {1} ({2})")                                                                                                                               \
    X(AssociationFolderCannotMake, "Unable to make the folder of the association table {1} ({2})",                                                                                 \
      "Не удалось создать папку таблицы ассоциаций {1} ({2})")                                                                                                                     \
    X(FolderNotAFolder, "{1} is not a folder", "{1} не является папкой")                                                                                                           \
    X(NoUserFolders,                                                                                                                                                               \
      "there is no folder for the settings file and the association table: neither XDG_CONFIG_HOME and "                                                                           \
      "XDG_DATA_HOME nor HOME name an absolute folder",                                                                                                                            \
      "нет папки для файла настроек и таблицы ассоциаций: ни XDG_CONFIG_HOME и XDG_DATA_HOME, ни HOME не "                        \
      "указывают абсолютную папку")

// The values are 0 for Text, then 1, 2, ... in the order of the macro's lines, then Count. Count
// is the number of kinds, Text included, and is not a kind of its own. With std::uint16_t as the
// underlying type, at most 65535 kinds fit below Count.
enum class ErrorKind : std::uint16_t {
    // An error made from a free text (the text is the same in both
    // languages). Kept for the messages not yet given a kind of their own.
    Text,
// Each X keeps only its name and drops both texts. For example, the first line of the list becomes
// InFile, so InFile is 1, FileIsFolder is 2, and so on.
#define VELT_ERROR_KIND_ENUM(name, english, russian) name,
    // Inserting or moving a line changes the numbers of every kind after it. The text table is
    // built from the same list, so the texts still follow their kinds; only stored or compared
    // numbers would be affected.
    VELT_ERROR_KINDS(VELT_ERROR_KIND_ENUM)
#undef VELT_ERROR_KIND_ENUM
        Count
};

// Only Russian changes anything: text() and ErrorArg::text return the English form for any other
// value.
enum class ErrorLanguage { English, Russian };

// Each view points into a string literal of the table, so the reference that ErrorKindTexts
// returns, and its views, stay valid for the whole run. The name is the macro name turned into a
// string (for example "InFile"), not a message.
struct ErrorKindInfo {
    std::string_view name;
    std::string_view english;
    std::string_view russian;
};

// The kind's name and texts; for ErrorKind::Text both texts are "{1}".
const ErrorKindInfo& ErrorKindTexts(ErrorKind kind);

// Declared ahead because ErrorArg takes an ErrorMessage in its constructor while ErrorMessage
// holds ErrorArg values. That constructor is therefore defined in the .cpp, where both classes are
// complete.
class ErrorMessage;

// One value filling a placeholder, in both languages.
class ErrorArg {
  public:
    // These constructors are implicit, so a braced list such as {path, count} in an Error
    // constructor turns each item into an ErrorArg. A text given this way has no Russian form, and
    // the Russian message shows the same bytes as the English one.
    ErrorArg(std::string text) : english_(std::move(text)) {}
    ErrorArg(const char* text) : english_(text) {}
    ErrorArg(std::string_view text) : english_(text) {}
    // Any integer type except bool and char becomes its decimal text, for example -12 gives "-12"
    // in both languages. Those two types are left out of this constructor, so a flag or a single
    // character does not turn into a digit string here.
    template <class T,
              std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char>,
                               int> = 0>
    ErrorArg(T number) : english_(std::to_string(number))
    {
    }
    // Renders the nested message right away: the English text from its English pattern and the
    // Russian text from its Russian pattern, with its own arguments filled in the same language.
    // The argument keeps these two strings and does not refer back to the nested message.
    ErrorArg(const ErrorMessage& nested);

    // Sets hasRussian_, so a Russian rendering uses the second string even when that string is
    // empty. For example, Both("a folder", "папка") fills one placeholder with "a folder" in
    // English and "папка" in Russian.
    static ErrorArg Both(std::string english, std::string russian)
    {
        ErrorArg a(std::move(english));
        a.russian_ = std::move(russian);
        a.hasRussian_ = true;
        return a;
    }
    // The system's text for an error number, with a Russian one for the
    // common numbers.
    static ErrorArg SystemError(int errnum);

    // The reference points into this argument, so it is valid only while the argument, and so the
    // vector that holds it, lives.
    const std::string& text(ErrorLanguage language) const
    {
        // A Russian request without a Russian text falls back to english_, which is how plain
        // texts and numbers appear the same in both languages.
        return language == ErrorLanguage::Russian && hasRussian_ ? russian_ : english_;
    }

  private:
    // Always filled, and also the fallback for Russian.
    std::string english_;
    // Read only when hasRussian_ is set; otherwise it stays empty.
    std::string russian_;
    // Set only by Both and by the nested-message constructor.
    bool hasRussian_ = false;
};

using ErrorArgs = std::vector<ErrorArg>;

// A kind with its arguments: the text of an error in either language.
class ErrorMessage {
  public:
    // Kind Text with no arguments. Because a placeholder without an argument stays as it is,
    // english() and russian() both give the literal "{1}" for this message; empty() is true only
    // for this state.
    ErrorMessage() = default;
    // Nothing checks the arguments against the pattern. Missing arguments leave their placeholders
    // literal, and extra ones are ignored. For example, InFile with {"a.db", nested} renders
    // "a.db: " followed by the nested text in the same language.
    ErrorMessage(ErrorKind kind, ErrorArgs args) : kind_(kind), args_(std::move(args)) {}
    // A free text, the same in both languages.
    static ErrorMessage Plain(std::string text)
    {
        // The text goes into the only argument of the "{1}" patterns. An argument's text is
        // appended without being scanned again, so a text that itself contains "{1}" comes out
        // unchanged.
        return ErrorMessage(ErrorKind::Text, {ErrorArg(std::move(text))});
    }

    // Error::kind reports this kind; Text means a plain text or a default-made message.
    ErrorKind kind() const noexcept { return kind_; }
    // In placeholder order: element 0 fills {1}, element 1 fills {2}.
    const ErrorArgs& args() const noexcept { return args_; }
    // A Plain message, even Plain(""), holds one argument and so is not empty; only a default-made
    // one is.
    bool empty() const noexcept { return kind_ == ErrorKind::Text && args_.empty(); }
    // Renders afresh on every call; the result is not stored.
    std::string text(ErrorLanguage language) const;
    // This is the text an Error passes to std::runtime_error, so it is what what() returns.
    std::string english() const { return text(ErrorLanguage::English); }
    // Error::russian returns this when its error holds a message.
    std::string russian() const { return text(ErrorLanguage::Russian); }

  private:
    // Text by default, so a default-made message renders through the "{1}" patterns.
    ErrorKind kind_ = ErrorKind::Text;
    // Owned copies, so the message stays valid after the arguments it was built from are gone.
    ErrorArgs args_;
};

// Fills `pattern`'s placeholders {1}..{9} with `args` in `language`; a
// placeholder without an argument is left as it is.
std::string FormatErrorText(std::string_view pattern, const ErrorArgs& args, ErrorLanguage language);

} // namespace velt
