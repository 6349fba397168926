<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru">
<context>
    <name>DeletedLogic</name>
    <message>
        <source>%1, to be restored</source>
        <translation>%1, будет возвращено</translation>
    </message>
    <message>
        <source>1 byte</source>
        <translation>1 байт</translation>
    </message>
    <message>
        <source>%1 bytes</source>
        <translation>%1 Б</translation>
    </message>
    <message>
        <source>KB</source>
        <translation>КБ</translation>
    </message>
    <message>
        <source>MB</source>
        <translation>МБ</translation>
    </message>
    <message>
        <source>GB</source>
        <translation>ГБ</translation>
    </message>
    <message>
        <source>TB</source>
        <translation>ТБ</translation>
    </message>
    <message>
        <source>PB</source>
        <translation>ПБ</translation>
    </message>
    <message>
        <source>%1.%2 %3</source>
        <translation>%1,%2 %3</translation>
    </message>
    <message>
        <source>No deleted messages.</source>
        <translation>Удалённых писем нет.</translation>
    </message>
    <message>
        <source>1 message, %1.</source>
        <translation>1 письмо (%1).</translation>
    </message>
    <message>
        <source>%1 messages, %2.</source>
        <translation>Писем: %1 (%2).</translation>
    </message>
    <message>
        <source>Deleted messages are no longer kept.</source>
        <translation>Удалённые письма больше не сохраняются.</translation>
    </message>
    <message>
        <source>The folder for deleted messages cannot be used, so no message is deleted from a server until it can.</source>
        <translation>Папку для удалённых писем нельзя использовать, поэтому письма не удаляются с серверов, пока она не станет доступна.</translation>
    </message>
    <message>
        <source>1 day</source>
        <translation>1 день</translation>
    </message>
    <message>
        <source>%1 days</source>
        <translation>%1 дн.</translation>
    </message>
    <message>
        <source>Kept for %1, at most %2 MB; the oldest go first.</source>
        <translation>Срок хранения: %1, не более %2 МБ; первыми удаляются самые старые.</translation>
    </message>
</context>
<context>
    <name>Details</name>
    <message>
        <source>*** REPLY TO ***</source>
        <translation>*** АДРЕС ДЛЯ ОТВЕТА ***</translation>
    </message>
    <message>
        <source>*** SENDER ***</source>
        <translation>*** ОТПРАВИТЕЛЬ ***</translation>
    </message>
    <message>
        <source>*** COPY ***</source>
        <translation>*** КОПИЯ ***</translation>
    </message>
    <message>
        <source>*** BLIND COPY ***</source>
        <translation>*** СКРЫТАЯ КОПИЯ ***</translation>
    </message>
    <message>
        <source>lit</source>
        <translation>горит</translation>
    </message>
    <message>
        <source>not lit</source>
        <translation>не горит</translation>
    </message>
</context>
<context>
    <name>EditDialog</name>
    <message>
        <source>Cannot store “%1”: use Latin or Cyrillic text.</source>
        <translation>Нельзя сохранить «%1»: используйте латиницу или кириллицу.</translation>
    </message>
</context>
<context>
    <name>FolderImport</name>
    <message>
        <source>wanted</source>
        <translation>нужные</translation>
    </message>
    <message>
        <source>sent</source>
        <translation>отправленные</translation>
    </message>
    <message>
        <source>spam</source>
        <translation>спам</translation>
    </message>
    <message>
        <source>skip</source>
        <translation>пропустить</translation>
    </message>
</context>
<context>
    <name>OptionsLogic</name>
    <message>
        <source>Ostrel has learned nothing from your mail yet.</source>
        <translation>Ostrel пока ничему не научился по вашей почте.</translation>
    </message>
    <message>
        <source>%1,%2</source>
        <comment>a number&apos;s digits grouped by thousands</comment>
        <translation>%1&#xa0;%2</translation>
    </message>
    <message>
        <source>Ostrel has learned from %1 wanted, %2 spam and %3 sent messages of yours.</source>
        <translation>Ostrel научился по вашим письмам: нужных — %1, спама — %2, отправленных — %3.</translation>
    </message>
    <message>
        <source>Ostrel has learned from %1 wanted, %2 spam and %3 sent messages of yours; it judges mail once it has seen %4 of each.</source>
        <translation>Ostrel научился по вашим письмам: нужных — %1, спама — %2, отправленных — %3; оценивать почту он начнёт, когда писем каждого вида будет не меньше %4.</translation>
    </message>
    <message>
        <source>Month</source>
        <translation>Месяц</translation>
    </message>
    <message>
        <source>Half-year</source>
        <translation>Полгода</translation>
    </message>
    <message>
        <source>Year</source>
        <translation>Год</translation>
    </message>
    <message>
        <source>Infinity</source>
        <translation>Бессрочно</translation>
    </message>
</context>
<context>
    <name>OptionsPages</name>
    <message>
        <source>White addresses</source>
        <translation>Адреса белого списка</translation>
    </message>
    <message>
        <source>White words</source>
        <translation>Слова белого списка</translation>
    </message>
    <message>
        <source>Black addresses</source>
        <translation>Адреса чёрного списка</translation>
    </message>
    <message>
        <source>Black words</source>
        <translation>Слова чёрного списка</translation>
    </message>
    <message>
        <source>Fiery addresses</source>
        <translation>Адреса «огненного» списка</translation>
    </message>
    <message>
        <source>Fiery words</source>
        <translation>Слова «огненного» списка</translation>
    </message>
</context>
<context>
    <name>RuleViews</name>
    <message>
        <source>Address</source>
        <translation>Адрес</translation>
    </message>
    <message>
        <source>Comment</source>
        <translation>Комментарий</translation>
    </message>
    <message>
        <source>Messages</source>
        <translation>Писем</translation>
    </message>
    <message>
        <source>Kb</source>
        <translation>КБ</translation>
    </message>
    <message>
        <source>Word</source>
        <translation>Слово</translation>
    </message>
</context>
<context>
    <name>ServerProbe</name>
    <message>
        <source>Checking %1…</source>
        <translation>Проверка %1…</translation>
    </message>
</context>
<context>
    <name>StatusModel</name>
    <message>
        <source>Not encrypted: the server offers no encryption, so the password crossed the network in the clear</source>
        <translation>Без шифрования: сервер не предлагает шифрования, поэтому пароль был передан по сети открытым текстом</translation>
    </message>
    <message>
        <source>Account</source>
        <translation>Ящик</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Состояние</translation>
    </message>
</context>
<context>
    <name>Welcome</name>
    <message>
        <source>Create Account</source>
        <translation>Создайте учётную запись</translation>
    </message>
    <message>
        <source>Create account, which should be checked for spam.</source>
        <translation>Создайте учётную запись, которую нужно проверять на спам.</translation>
    </message>
    <message>
        <source>Your Services and Products</source>
        <translation>Ваши услуги и товары</translation>
    </message>
    <message>
        <source>Add the names of the services and products you provide/sell (as well as other words, which are usually occur in the messages of your clients) to the “Keywords” section of the White List right after you begin using the program.</source>
        <translation>Сразу после начала работы с программой добавьте в раздел «Слова» белого списка названия услуг и товаров, которые вы предлагаете или продаёте (а также другие слова, которые обычно встречаются в письмах ваших клиентов).</translation>
    </message>
    <message>
        <source>Synchronization</source>
        <translation>Синхронизация</translation>
    </message>
    <message>
        <source>The program will receive and sort messages’ subjects.</source>
        <translation>Программа получит темы писем и рассортирует их.</translation>
    </message>
    <message>
        <source>Re-sorting</source>
        <translation>Пересортировка</translation>
    </message>
    <message>
        <source>Revise and edit the results of this preliminary sorting.</source>
        <translation>Проверьте и исправьте результаты этой предварительной сортировки.</translation>
    </message>
    <message>
        <source>Empty your mailbox, performing synchronization once again.</source>
        <translation>Очистите почтовый ящик, выполнив синхронизацию ещё раз.</translation>
    </message>
</context>
<context>
    <name>ostrel::TDeletedModel</name>
    <message>
        <source>Deleted at</source>
        <translation>Удалено</translation>
    </message>
    <message>
        <source>From</source>
        <translation>От</translation>
    </message>
    <message>
        <source>Subject</source>
        <translation>Тема</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Размер</translation>
    </message>
    <message>
        <source>Account</source>
        <translation>Ящик</translation>
    </message>
    <message>
        <source>Reason</source>
        <translation>Причина</translation>
    </message>
</context>
<context>
    <name>ostrel::TDetailsPanel</name>
    <message>
        <source>Reply to</source>
        <translation>Адрес для ответа</translation>
    </message>
    <message>
        <source>Reply-to differs from sender</source>
        <translation>Адрес для ответа отличается от адреса отправителя</translation>
    </message>
    <message>
        <source>Several recipients</source>
        <translation>Несколько получателей</translation>
    </message>
    <message>
        <source>From addresses</source>
        <translation>Адреса отправителя</translation>
    </message>
    <message>
        <source>To addresses</source>
        <translation>Адреса получателей</translation>
    </message>
    <message>
        <source>Subject</source>
        <translation>Тема</translation>
    </message>
    <message>
        <source>Why it is in this list</source>
        <translation>Почему письмо в этом списке</translation>
    </message>
    <message>
        <source>From</source>
        <translation>От</translation>
    </message>
    <message>
        <source>To</source>
        <translation>Кому</translation>
    </message>
    <message>
        <source>Why</source>
        <translation>Почему</translation>
    </message>
</context>
<context>
    <name>ostrel::TEditDialog</name>
    <message>
        <source>OK</source>
        <translation>ОК</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
</context>
<context>
    <name>ostrel::TFormAbout</name>
    <message>
        <source>About Ostrel</source>
        <translation>О программе Ostrel</translation>
    </message>
    <message>
        <source>Ostrel version 1.1</source>
        <translation>Ostrel, версия 1.1</translation>
    </message>
</context>
<context>
    <name>ostrel::TFormAccount</name>
    <message>
        <source>Account</source>
        <translation>Учётная запись</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Название</translation>
    </message>
    <message>
        <source>Protocol</source>
        <translation>Протокол</translation>
    </message>
    <message>
        <source>Server</source>
        <translation>Сервер</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>Порт</translation>
    </message>
    <message>
        <source>User</source>
        <translation>Пользователь</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Пароль</translation>
    </message>
    <message>
        <source>Junk folder</source>
        <translation>Папка спама</translation>
    </message>
    <message>
        <source>found on the server</source>
        <translation>определяется сервером</translation>
    </message>
    <message>
        <source>Where deleted mail is moved to. Empty: the server&apos;s junk folder.</source>
        <translation>Куда перемещаются удалённые письма. Если пусто — в папку спама на сервере.</translation>
    </message>
    <message>
        <source>Server certificate</source>
        <translation>Сертификат сервера</translation>
    </message>
    <message>
        <source>Trust certificate...</source>
        <translation>Доверять сертификату...</translation>
    </message>
    <message>
        <source>Forget certificate</source>
        <translation>Забыть сертификат</translation>
    </message>
    <message>
        <source>Trust this certificate no longer: it must pass the usual checks again</source>
        <translation>Больше не доверять этому сертификату: он снова должен проходить обычные проверки</translation>
    </message>
    <message>
        <source>Sign in with</source>
        <translation>Способ входа</translation>
    </message>
    <message>
        <source>Custom</source>
        <translation>Другой поставщик</translation>
    </message>
    <message>
        <source>Sign-in URL</source>
        <translation>URL входа</translation>
    </message>
    <message>
        <source>Token URL</source>
        <translation>URL токена</translation>
    </message>
    <message>
        <source>Scope</source>
        <translation>Область доступа</translation>
    </message>
    <message>
        <source>Client ID</source>
        <translation>ID клиента</translation>
    </message>
    <message>
        <source>Sign in...</source>
        <translation>Войти...</translation>
    </message>
    <message>
        <source>Sign-in</source>
        <translation>Вход</translation>
    </message>
    <message>
        <source>The desktop keyring did not give this account&apos;s password (it may be locked). Please enter it.</source>
        <translation>Связка ключей рабочего стола не выдала пароль этой учётной записи (возможно, она заблокирована). Введите его.</translation>
    </message>
    <message>
        <source>Password needed</source>
        <translation>Нужен пароль</translation>
    </message>
    <message>
        <source>Enter the provider&apos;s sign-in and token URLs (https://...), the scope it asks for and the client ID it gave you.</source>
        <translation>Укажите URL входа и URL токена поставщика (https://...), запрашиваемую им область доступа и выданный им ID клиента.</translation>
    </message>
    <message>
        <source>Waiting for your browser: sign in there, then come back here.</source>
        <translation>Ожидание браузера: войдите там, а затем вернитесь сюда.</translation>
    </message>
    <message>
        <source>Signed in.</source>
        <translation>Вход выполнен.</translation>
    </message>
    <message>
        <source>Not signed in yet. &quot;Sign in...&quot; opens the provider&apos;s sign-in page in your browser.</source>
        <translation>Вход ещё не выполнен. Кнопка «Войти...» откроет в браузере страницу входа поставщика.</translation>
    </message>
    <message>
        <source>Not signed in yet. &quot;Sign in...&quot; opens %1&apos;s sign-in page in your browser.</source>
        <translation>Вход ещё не выполнен. Кнопка «Войти...» откроет в браузере страницу входа %1.</translation>
    </message>
    <message>
        <source>Signed in. Press OK to keep the account.</source>
        <translation>Вход выполнен. Нажмите «ОК», чтобы сохранить учётную запись.</translation>
    </message>
    <message>
        <source>The sign-in kept for this account was not saved whole. Please sign in again.</source>
        <translation>Данные входа этой учётной записи сохранились не полностью. Войдите ещё раз.</translation>
    </message>
    <message>
        <source>The password kept for this account was not saved whole. Please enter it again.</source>
        <translation>Пароль этой учётной записи сохранился не полностью. Введите его ещё раз.</translation>
    </message>
    <message>
        <source>The desktop keyring did not give this account&apos;s sign-in (it may be locked). Please sign in again.</source>
        <translation>Связка ключей рабочего стола не выдала данные входа этой учётной записи (возможно, она заблокирована). Войдите ещё раз.</translation>
    </message>
    <message>
        <source>Trust this certificate for %1 from now on?

SHA-256 fingerprint:
%2

Only trust it if this is the fingerprint your provider or administrator gives. A different certificate will be refused again.</source>
        <translation>Доверять этому сертификату для %1 с этого момента?

Отпечаток SHA-256:
%2

Доверяйте ему, только если этот отпечаток вам сообщил ваш поставщик почты или администратор. Другой сертификат снова будет отклонён.</translation>
    </message>
</context>
<context>
    <name>ostrel::TFormAddress</name>
    <message>
        <source>Address</source>
        <translation>Адрес</translation>
    </message>
    <message>
        <source>Comment</source>
        <translation>Комментарий</translation>
    </message>
</context>
<context>
    <name>ostrel::TFormDeleted</name>
    <message>
        <source>Deleted messages</source>
        <translation>Удалённые письма</translation>
    </message>
    <message>
        <source>Save As</source>
        <translation>Сохранить как</translation>
    </message>
    <message>
        <source>Delete the kept message for good?</source>
        <translation>Удалить сохранённое письмо навсегда?</translation>
    </message>
    <message>
        <source>Delete all %1 kept messages for good?</source>
        <translation>Удалить навсегда все сохранённые письма (%1)?</translation>
    </message>
    <message>
        <source>Why it was deleted</source>
        <translation>Почему письмо удалено</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Открыть</translation>
    </message>
    <message>
        <source>Save As...</source>
        <translation>Сохранить как...</translation>
    </message>
    <message>
        <source>Not spam</source>
        <translation>Не спам</translation>
    </message>
    <message>
        <source>Restore to inbox</source>
        <translation>Вернуть во «Входящие»</translation>
    </message>
    <message>
        <source>Delete now</source>
        <translation>Удалить сейчас</translation>
    </message>
    <message>
        <source>Empty</source>
        <translation>Очистить</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Закрыть</translation>
    </message>
    <message>
        <source>Open the message in the mail program (Enter)</source>
        <translation>Открыть письмо в почтовой программе (Enter)</translation>
    </message>
    <message>
        <source>Save a copy of the message as a file (Ctrl+S)</source>
        <translation>Сохранить копию письма в файл (Ctrl+S)</translation>
    </message>
    <message>
        <source>Put the sender on the white list</source>
        <translation>Внести отправителя в белый список</translation>
    </message>
    <message>
        <source>Put the sender on the white list and move the message back to the inbox on its server at the next check (IMAP accounts)</source>
        <translation>Внести отправителя в белый список и при следующей проверке вернуть письмо во «Входящие» на его сервере (учётные записи IMAP)</translation>
    </message>
    <message>
        <source>Delete the kept copies for good (Delete)</source>
        <translation>Удалить сохранённые копии навсегда (Del)</translation>
    </message>
    <message>
        <source>Delete every kept copy for good</source>
        <translation>Удалить навсегда все сохранённые копии</translation>
    </message>
    <message>
        <source>The message is no longer kept.</source>
        <translation>Это письмо больше не хранится.</translation>
    </message>
    <message>
        <source>The message could not be saved as &quot;%1&quot;.</source>
        <translation>Не удалось сохранить письмо как «%1».</translation>
    </message>
    <message>
        <source>The sender of 1 message is on the white list now.</source>
        <translation>Отправитель письма внесён в белый список.</translation>
    </message>
    <message>
        <source>The senders of %1 messages are on the white list now.</source>
        <translation>Отправители писем внесены в белый список (писем: %1).</translation>
    </message>
    <message>
        <source>The sender of a message could not be read: the message is no longer kept.</source>
        <translation>Не удалось прочитать отправителя письма: письмо больше не хранится.</translation>
    </message>
    <message>
        <source>1 message goes back to the inbox at the next check.</source>
        <translation>Письмо вернётся во «Входящие» при следующей проверке.</translation>
    </message>
    <message>
        <source>%1 messages go back to the inbox at the next check.</source>
        <translation>Писем, которые вернутся во «Входящие» при следующей проверке: %1.</translation>
    </message>
    <message>
        <source>Mail messages</source>
        <translation>Письма</translation>
    </message>
    <message>
        <source>All files</source>
        <translation>Все файлы</translation>
    </message>
</context>
<context>
    <name>ostrel::TFormFolderImport</name>
    <message>
        <source>Import mail folders</source>
        <translation>Импорт почтовых папок</translation>
    </message>
    <message>
        <source>Add an mbox file</source>
        <translation>Добавить файл mbox</translation>
    </message>
    <message>
        <source>Add a mail folder</source>
        <translation>Добавить почтовую папку</translation>
    </message>
    <message>
        <source>Import</source>
        <translation>Импорт</translation>
    </message>
    <message>
        <source>Ostrel reads only the headers of these folders and changes nothing in them. The people you wrote to join the white list; replies to your sent mail, mail of the lists you read and mail like what you keep stay out of spam.</source>
        <translation>Ostrel читает только заголовки писем в этих папках и ничего в них не меняет. Люди, которым вы писали, попадут в белый список; ответы на ваши письма, письма рассылок, которые вы читаете, и письма, похожие на те, что вы храните, будут уберегаться от спама.</translation>
    </message>
    <message>
        <source>Mail folders</source>
        <translation>Почтовые папки</translation>
    </message>
    <message>
        <source>Folder</source>
        <translation>Папка</translation>
    </message>
    <message>
        <source>Role</source>
        <translation>Роль</translation>
    </message>
    <message>
        <source>&amp;Role of the selected folders:</source>
        <translation>&amp;Роль выбранных папок:</translation>
    </message>
    <message>
        <source>Role of the selected folders</source>
        <translation>Роль выбранных папок</translation>
    </message>
    <message>
        <source>Add mbox file...</source>
        <translation>Добавить файл mbox...</translation>
    </message>
    <message>
        <source>Add folder...</source>
        <translation>Добавить папку...</translation>
    </message>
    <message>
        <source>Add a Maildir, MH or mail client folder</source>
        <translation>Добавить папку Maildir, MH или почтовой программы</translation>
    </message>
    <message>
        <source>Import progress</source>
        <translation>Ход импорта</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>No mail client&apos;s folders were found. Add an mbox file or a folder.</source>
        <translation>Папки почтовых программ не найдены. Добавьте файл mbox или папку.</translation>
    </message>
    <message>
        <source>There is no mbox file, Maildir or MH folder at &quot;%1&quot;.</source>
        <translation>По пути «%1» нет ни файла mbox, ни папки Maildir или MH.</translation>
    </message>
    <message>
        <source>Reading...</source>
        <translation>Чтение...</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Остановить</translation>
    </message>
    <message>
        <source>Reading %1...</source>
        <translation>Чтение %1...</translation>
    </message>
    <message>
        <source>Stopped: nothing was imported.</source>
        <translation>Остановлено: ничего не импортировано.</translation>
    </message>
    <message>
        <source>Import</source>
        <comment>the button that starts it</comment>
        <translation>Импортировать</translation>
    </message>
</context>
<context>
    <name>ostrel::TFormLastRun</name>
    <message>
        <source>Last run</source>
        <translation>Итоги проверки</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Закрыть</translation>
    </message>
    <message>
        <source>Last run - %1</source>
        <translation>Итоги проверки — %1</translation>
    </message>
</context>
<context>
    <name>ostrel::TFormOptions</name>
    <message>
        <source>Options</source>
        <translation>Параметры</translation>
    </message>
    <message>
        <source>Import</source>
        <translation>Импорт</translation>
    </message>
    <message>
        <source>Forget</source>
        <translation>Забыть</translation>
    </message>
    <message>
        <source>Forget what Ostrel learned from your mail folders and your corrections? Your lists and rules stay as they are.</source>
        <translation>Забыть всё, чему Ostrel научился по вашим почтовым папкам и исправлениям? Ваши списки и правила останутся как есть.</translation>
    </message>
    <message>
        <source>Accounts</source>
        <translation>Учётные записи</translation>
    </message>
    <message>
        <source>Specify your friendly senders and necessary keywords in message subjects (for example, names of services you render and/or products you sell).</source>
        <translation>Укажите дружественных отправителей и нужные ключевые слова в темах писем (например, названия услуг, которые вы оказываете, и/или товаров, которые продаёте).</translation>
    </message>
    <message>
        <source>Whitelist</source>
        <translation>Белый</translation>
    </message>
    <message>
        <source>Specify the addresses of the spammers and also keywords, which commonly occur in the subjects of their messages. These rules would supply and strengthen the built-in spam recognition system.</source>
        <translation>Укажите адреса спамеров, а также ключевые слова, которые часто встречаются в темах их писем. Эти правила дополнят и усилят встроенную систему распознавания спама.</translation>
    </message>
    <message>
        <source>Blacklist</source>
        <translation>Чёрный</translation>
    </message>
    <message>
        <source>Attention! All letters, which meet the requirements of this list, will be deleted right away. Please add rules, which would identify spam by 100%.</source>
        <translation>Внимание! Все письма, подходящие под правила этого списка, будут сразу удалены. Добавляйте только правила, которые распознают спам на 100%.</translation>
    </message>
    <message>
        <source>Fierylist</source>
        <translation>«Огненный»</translation>
    </message>
    <message>
        <source>Misc</source>
        <translation>Разное</translation>
    </message>
    <message>
        <source>Checks</source>
        <translation>Проверки</translation>
    </message>
    <message>
        <source>Protection</source>
        <translation>Защита</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>ОК</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Account</source>
        <translation>Учётная запись</translation>
    </message>
    <message>
        <source>Import an address book</source>
        <translation>Импорт адресной книги</translation>
    </message>
    <message>
        <source>From a file...</source>
        <translation>Из файла...</translation>
    </message>
    <message>
        <source>Mail folders...</source>
        <translation>Почтовые папки...</translation>
    </message>
    <message>
        <source>A folder or mbox file...</source>
        <translation>Папка или файл mbox...</translation>
    </message>
    <message>
        <source>Add an mbox file, or a Maildir, MH or mail client folder.</source>
        <translation>Добавьте файл mbox или папку Maildir, MH либо почтовой программы.</translation>
    </message>
    <message>
        <source>Reading %1…</source>
        <translation>Чтение %1…</translation>
    </message>
    <message>
        <source>Checking mail while Ostrel sits in the tray</source>
        <translation>Проверка почты, пока Ostrel находится в системном лотке</translation>
    </message>
    <message>
        <source>Check mail every</source>
        <translation>Проверять почту каждые</translation>
    </message>
    <message>
        <source>Check mail in the background</source>
        <translation>Проверять почту в фоне</translation>
    </message>
    <message>
        <source>Minutes between background checks</source>
        <translation>Минут между фоновыми проверками</translation>
    </message>
    <message>
        <source>minutes</source>
        <translation>мин.</translation>
    </message>
    <message>
        <source>Notify of new mail</source>
        <translation>Уведомлять о новой почте</translation>
    </message>
    <message>
        <source>When to show a notification that new mail arrived</source>
        <translation>Когда показывать уведомление о новой почте</translation>
    </message>
    <message>
        <source>after every run</source>
        <translation>после каждой проверки</translation>
    </message>
    <message>
        <source>after background checks only</source>
        <translation>только после фоновых проверок</translation>
    </message>
    <message>
        <source>never</source>
        <translation>никогда</translation>
    </message>
    <message>
        <source>Start at login</source>
        <translation>Запускать при входе в систему</translation>
    </message>
    <message>
        <source>Start Ostrel in the tray when I log in</source>
        <translation>Запускать Ostrel в системном лотке при входе в систему</translation>
    </message>
    <message>
        <source>Background checks also delete what Ostrel marked</source>
        <translation>Фоновые проверки удаляют и то, что отметил Ostrel</translation>
    </message>
    <message>
        <source>Off: a check you did not start with the window in view deletes only the messages you marked yourself and fiery ones; what Ostrel marked waits for your look.</source>
        <translation>Если выключено, проверка, которую вы не запускали сами при открытом окне, удаляет только отмеченные вами письма и «огненные»; отмеченное программой Ostrel ждёт, пока вы его просмотрите.</translation>
    </message>
    <message>
        <source>Keeping wanted mail and your passwords safe</source>
        <translation>Сохранность нужной почты и ваших паролей</translation>
    </message>
    <message>
        <source>Keep deleted messages</source>
        <translation>Хранить удалённые письма</translation>
    </message>
    <message>
        <source>for</source>
        <translation>хранить</translation>
    </message>
    <message>
        <source>Days deleted messages are kept</source>
        <translation>Сколько дней хранятся удалённые письма</translation>
    </message>
    <message>
        <source>days, at most</source>
        <translation>дн., не более</translation>
    </message>
    <message>
        <source>Megabytes deleted messages take at most</source>
        <translation>Сколько мегабайт могут занимать удалённые письма</translation>
    </message>
    <message>
        <source>MB</source>
        <translation>МБ</translation>
    </message>
    <message>
        <source>Keep likely wanted mail out of spam</source>
        <translation>Уберегать от спама вероятно нужные письма</translation>
    </message>
    <message>
        <source>Replies to mail you have or sent, mail from the organisation of someone on your white list, from lists you read, or like mail you keep, goes to unsorted instead of spam unless a rule of yours says spam.</source>
        <translation>Ответы на полученные или отправленные вами письма, письма из организации человека из вашего белого списка, из рассылок, которые вы читаете, и письма, похожие на хранимые вами, попадают в несортированные, а не в спам, если только ваше правило не относит их к спаму.</translation>
    </message>
    <message>
        <source>Forget...</source>
        <translation>Забыть...</translation>
    </message>
    <message>
        <source>Forget what Ostrel learned from my mail</source>
        <translation>Забыть, чему Ostrel научился по моей почте</translation>
    </message>
    <message>
        <source>Keep passwords in the desktop keyring</source>
        <translation>Хранить пароли в связке ключей рабочего стола</translation>
    </message>
    <message>
        <source>Keep account passwords in the desktop keyring</source>
        <translation>Хранить пароли учётных записей в связке ключей рабочего стола</translation>
    </message>
    <message>
        <source>Where no keyring answers, passwords stay sealed in Ostrel&apos;s own files</source>
        <translation>Если связка ключей не отвечает, пароли хранятся зашифрованными в собственных файлах Ostrel</translation>
    </message>
    <message>
        <source>Picture</source>
        <translation>Рисунок</translation>
    </message>
    <message>
        <source>Add...</source>
        <translation>Добавить...</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Удалить</translation>
    </message>
    <message>
        <source>Modify...</source>
        <translation>Изменить...</translation>
    </message>
    <message>
        <source>Import...</source>
        <translation>Импорт...</translation>
    </message>
    <message>
        <source>Import an address book into the white list</source>
        <translation>Импортировать адресную книгу в белый список</translation>
    </message>
    <message>
        <source>Add the addresses of your address book (Thunderbird, Evolution, vCard, CSV, LDIF), or learn from the mail folders of your mail program</source>
        <translation>Добавить адреса из вашей адресной книги (Thunderbird, Evolution, vCard, CSV, LDIF) или обучиться по почтовым папкам вашей почтовой программы</translation>
    </message>
    <message>
        <source>Create accounts, for which anti-spam checking should be performed. Any account can be temporarily excluded from the list without deleting.</source>
        <translation>Создайте учётные записи, которые нужно проверять на спам. Любую учётную запись можно временно исключить из проверки, не удаляя её.</translation>
    </message>
    <message>
        <source>Ticked accounts take part in synchronization</source>
        <translation>Отмеченные учётные записи участвуют в синхронизации</translation>
    </message>
    <message>
        <source>Addresses</source>
        <translation>Адреса</translation>
    </message>
    <message>
        <source>Words</source>
        <translation>Слова</translation>
    </message>
    <message>
        <source>Miscellaneous settings</source>
        <translation>Прочие настройки</translation>
    </message>
    <message>
        <source>Check my mail on start up, if Internet connection is detected</source>
        <translation>Проверять почту при запуске, если есть подключение к Интернету</translation>
    </message>
    <message>
        <source>Launch default email client on exit, if messages list is not empty</source>
        <translation>При выходе запускать почтовую программу, если есть письма</translation>
    </message>
    <message>
        <source>Move the icon to the system tray when minimized</source>
        <translation>При сворачивании убирать значок в системный лоток</translation>
    </message>
    <message>
        <source>Show Headers Panel</source>
        <translation>Показывать панель заголовков</translation>
    </message>
    <message>
        <source>Briefly</source>
        <translation>Кратко</translation>
    </message>
    <message>
        <source>Fully</source>
        <translation>Полностью</translation>
    </message>
    <message>
        <source>Show the &quot;From&quot; column data as</source>
        <translation>— вид столбца «От»</translation>
    </message>
    <message>
        <source>Show the &quot;To&quot; column data as</source>
        <translation>— вид столбца «Кому»</translation>
    </message>
    <message>
        <source>The period, during which Black List inactive addresses should be stored</source>
        <translation>— срок хранения неактивных адресов в чёрном списке</translation>
    </message>
    <message>
        <source>Address books</source>
        <translation>Адресные книги</translation>
    </message>
    <message>
        <source>All files</source>
        <translation>Все файлы</translation>
    </message>
    <message>
        <source>Accounts</source>
        <comment>the tab</comment>
        <translation>Ящики</translation>
    </message>
    <message>
        <source>Keep deleted messages</source>
        <comment>the row&apos;s start: ... for [30] days, at most [500] MB</comment>
        <translation>Удалённые:</translation>
    </message>
</context>
<context>
    <name>ostrel::TFormOstrel</name>
    <message>
        <source>Toolbar</source>
        <translation>Панель инструментов</translation>
    </message>
    <message>
        <source>Synchronize</source>
        <translation>Синхронизировать</translation>
    </message>
    <message>
        <source>Option</source>
        <translation>Параметры</translation>
    </message>
    <message>
        <source>Options</source>
        <translation>Параметры</translation>
    </message>
    <message>
        <source>Deleted</source>
        <translation>Удалённые</translation>
    </message>
    <message>
        <source>Deleted messages</source>
        <translation>Удалённые письма</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Справка</translation>
    </message>
    <message>
        <source>About</source>
        <translation>О программе</translation>
    </message>
    <message>
        <source>Select All</source>
        <translation>Выделить все</translation>
    </message>
    <message>
        <source>Spam messages</source>
        <translation>Спам</translation>
    </message>
    <message>
        <source>Unsorted messages</source>
        <translation>Несортированные письма</translation>
    </message>
    <message>
        <source>Friends&apos; messages</source>
        <translation>Письма друзей</translation>
    </message>
    <message>
        <source>Move to Unsorted</source>
        <translation>Переместить в несортированные</translation>
    </message>
    <message>
        <source>Move to Spam</source>
        <translation>Переместить в спам</translation>
    </message>
    <message>
        <source>Move to Friends</source>
        <translation>Переместить к друзьям</translation>
    </message>
    <message>
        <source>Last check</source>
        <translation>Последняя проверка</translation>
    </message>
    <message>
        <source>Show progress</source>
        <translation>Показать ход проверки</translation>
    </message>
    <message>
        <source>Last run</source>
        <translation>Итоги проверки</translation>
    </message>
    <message>
        <source>What each account&apos;s last check ended with</source>
        <translation>Чем закончилась последняя проверка каждой учётной записи</translation>
    </message>
    <message>
        <source>Please add or activate accounts.</source>
        <translation>Добавьте или включите учётные записи.</translation>
    </message>
    <message>
        <source>Checking mail...</source>
        <translation>Проверка почты...</translation>
    </message>
    <message>
        <source>Click to see what each account&apos;s last check ended with</source>
        <translation>Щёлкните, чтобы узнать, чем закончилась последняя проверка каждой учётной записи</translation>
    </message>
    <message>
        <source>The list of free-mail domains (%1) could not be read: mail is not kept out of spam for its sender&apos;s organisation.</source>
        <translation>Не удалось прочитать список доменов бесплатной почты (%1): письма не уберегаются от спама по организации отправителя.</translation>
    </message>
    <message>
        <source>Please wait until the check has finished.</source>
        <translation>Дождитесь окончания проверки.</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Выход</translation>
    </message>
</context>
<context>
    <name>ostrel::TFormStatus</name>
    <message>
        <source>Synchronization</source>
        <translation>Синхронизация</translation>
    </message>
    <message>
        <source>Synchronization status</source>
        <translation>Ход синхронизации</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Sound</source>
        <translation>Звук</translation>
    </message>
    <message>
        <source>Synchronization - %1</source>
        <translation>Синхронизация — %1</translation>
    </message>
</context>
<context>
    <name>ostrel::TFormWelcome</name>
    <message>
        <source>Welcome to Ostrel</source>
        <translation>Добро пожаловать в Ostrel</translation>
    </message>
    <message>
        <source>Ostrel sorting mail into three lists</source>
        <translation>Ostrel раскладывает почту по трём спискам</translation>
    </message>
    <message>
        <source>Import your address book…</source>
        <translation>Импортировать адресную книгу…</translation>
    </message>
    <message>
        <source>Import your address book</source>
        <translation>Импортировать адресную книгу</translation>
    </message>
    <message>
        <source>Adds the people you know to the white list, so that their mail is not taken for spam</source>
        <translation>Добавляет ваших знакомых в белый список, чтобы их письма не принимались за спам</translation>
    </message>
    <message>
        <source>Mail from the people you know then goes straight to Friends.</source>
        <translation>Тогда письма знакомых сразу попадут к друзьям.</translation>
    </message>
    <message>
        <source>Don&apos;t show this window again</source>
        <translation>Больше не показывать это окно</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>ОК</translation>
    </message>
    <message>
        <source>Step %1</source>
        <translation>Шаг %1</translation>
    </message>
</context>
<context>
    <name>ostrel::TFormWord</name>
    <message>
        <source>Word</source>
        <translation>Слово</translation>
    </message>
</context>
<context>
    <name>ostrel::TMessageListModel</name>
    <message>
        <source>Marked for deletion</source>
        <translation>Отмечено для удаления</translation>
    </message>
    <message>
        <source>Not marked</source>
        <translation>Не отмечено</translation>
    </message>
    <message>
        <source>From</source>
        <translation>От</translation>
    </message>
    <message>
        <source>Subject</source>
        <translation>Тема</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Размер</translation>
    </message>
    <message>
        <source>To</source>
        <translation>Кому</translation>
    </message>
    <message>
        <source>Account</source>
        <translation>Ящик</translation>
    </message>
    <message>
        <source>Mark</source>
        <translation>Отметка</translation>
    </message>
</context>
</TS>
